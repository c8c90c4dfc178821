#pragma once
// Texts of protocols and settings (header names and values, file extensions,
// counts, keys, tickets): ASCII, whose case and surrounding white space carry
// no meaning.

#include <algorithm>
#include <string>
#include <string_view>

namespace kestrix::util {

inline char ascii_lower(char c) {
    return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c;
}

// The text with A-Z made a-z and every other byte as it was, whatever the
// locale.
inline std::string ascii_lowered(std::string_view text) {
    std::string lower(text);
    for (char& c : lower) c = ascii_lower(c);
    return lower;
}

inline bool equal_ignoring_case(std::string_view a, std::string_view b) {
    return std::equal(a.begin(), a.end(), b.begin(), b.end(),
                      [](char x, char y) { return ascii_lower(x) == ascii_lower(y); });
}

inline bool is_ascii_digit(char c) {
    return c >= '0' && c <= '9';
}

// True when the text is one or more ASCII digits.
inline bool all_ascii_digits(std::string_view text) {
    return !text.empty() && std::all_of(text.begin(), text.end(), is_ascii_digit);
}

// Space, tab, line feed, carriage return, vertical tab, form feed.
inline bool is_ascii_space(char c) {
    return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\v' || c == '\f';
}

// The text without the ASCII white space around it.
inline std::string_view trimmed(std::string_view text) {
    while (!text.empty() && is_ascii_space(text.front())) text.remove_prefix(1);
    while (!text.empty() && is_ascii_space(text.back())) text.remove_suffix(1);
    return text;
}

}  // namespace kestrix::util
