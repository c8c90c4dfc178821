#pragma once
// Whether two documents are the same: the same kind and value all the way
// down, members in the same order. Json's own == takes 1 and 1.0 as equal,
// and 1 signed or unsigned as equal too; this does not, and it compares
// doubles bit for bit, which also tells -0.0 from 0.0. Shared by the unit
// tests and the fuzz target of the JSON reader.

#include <bit>
#include <cstddef>
#include <cstdint>

#include "util/json.hpp"

namespace kestrix::testing_support {

inline bool same(const Json& a, const Json& b) {
    if (a.type() != b.type()) return false;
    switch (a.type()) {
        case Json::value_t::object: {
            if (a.size() != b.size()) return false;
            auto other = b.begin();
            for (auto it = a.begin(); it != a.end(); ++it, ++other) {
                if (it.key() != other.key() || !same(*it, *other)) return false;
            }
            return true;
        }
        case Json::value_t::array: {
            if (a.size() != b.size()) return false;
            for (std::size_t i = 0; i < a.size(); ++i) {
                if (!same(a[i], b[i])) return false;
            }
            return true;
        }
        case Json::value_t::number_float:
            return std::bit_cast<std::uint64_t>(a.get<double>()) ==
                   std::bit_cast<std::uint64_t>(b.get<double>());
        default:
            return a == b;
    }
}

}  // namespace kestrix::testing_support
