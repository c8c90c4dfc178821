#pragma once
// Comparing protocol texts (header names, "cloudflare", file extensions) that
// are ASCII, whose case carries no meaning.

#include <algorithm>
#include <string_view>

namespace kestrix::util {

inline char ascii_lower(char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; }

inline bool equal_ignoring_case(std::string_view a, std::string_view b) {
    return std::equal(a.begin(), a.end(), b.begin(), b.end(),
                      [](char x, char y) { return ascii_lower(x) == ascii_lower(y); });
}

}  // namespace kestrix::util
