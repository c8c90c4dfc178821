// libFuzzer target for util::read_json. Build and run (clang, not part of
// CTest; extra arguments go to libFuzzer):
//   scripts/fuzz-json -max_total_time=120
// It checks that no text crashes the reader, and that for every text that
// nlohmann's parser accepts and that nests no deeper than JSON_MAX_DEPTH the
// reader gives exactly nlohmann's value, with and without a member filter;
// every other text the reader must refuse.

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "same_json.hpp"
#include "util/json_reader.hpp"

namespace {

using kestrix::Json;
using kestrix::testing_support::same;
using kestrix::util::JSON_MAX_DEPTH;

// Reads a text with nlohmann's parser without building anything, to learn
// whether it is JSON within the depth limit before building it.
class DepthCheck : public nlohmann::json_sax<Json> {
public:
    bool too_deep = false;

    bool null() override { return value(); }
    bool boolean(bool) override { return value(); }
    bool number_integer(number_integer_t) override { return value(); }
    bool number_unsigned(number_unsigned_t) override { return value(); }
    bool number_float(number_float_t, const string_t&) override { return value(); }
    bool string(string_t&) override { return value(); }
    bool binary(binary_t&) override { return value(); }
    bool start_object(std::size_t) override { return open(); }
    bool key(string_t&) override { return true; }
    bool end_object() override { return close(); }
    bool start_array(std::size_t) override { return open(); }
    bool end_array() override { return close(); }
    bool parse_error(std::size_t, const std::string&, const nlohmann::detail::exception&) override {
        return false;
    }

private:
    // The level of the next value: the containers around it, plus one.
    bool value() {
        too_deep = containers_ + 1 > JSON_MAX_DEPTH;
        return !too_deep;
    }
    bool open() {
        if (!value()) return false;
        ++containers_;
        return true;
    }
    bool close() {
        --containers_;
        return true;
    }

    std::size_t containers_ = 0;
};

bool keep(std::size_t depth, std::string_view key) {
    return (depth + key.size()) % 3 != 0;
}

// nlohmann's value with the members that `keep` drops taken out.
void drop_members(Json& value, std::size_t depth) {
    if (value.is_object()) {
        auto& members = value.get_ref<Json::object_t&>();
        for (auto it = members.begin(); it != members.end();) {
            if (keep(depth, it->first)) {
                drop_members(it->second, depth + 1);
                ++it;
            } else {
                it = members.erase(it);
            }
        }
    } else if (value.is_array()) {
        for (auto& element : value) drop_members(element, depth + 1);
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string_view text(reinterpret_cast<const char*>(data), size);
    const std::optional<Json> read = kestrix::util::read_json(text);
    const std::optional<Json> filtered = kestrix::util::read_json(text, keep);

    DepthCheck check;
    const bool accepted = Json::sax_parse(text, &check);
    if (!accepted) {
        if (read.has_value() || filtered.has_value()) __builtin_trap();
        return 0;
    }
    Json expected = Json::parse(text);
    if (!read.has_value() || !same(*read, expected)) __builtin_trap();
    drop_members(expected, 1);
    if (!filtered.has_value() || !same(*filtered, expected)) __builtin_trap();
    return 0;
}
