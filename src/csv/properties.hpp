#pragma once
// The properties text: lines of key, "=" and value, with blank and comment
// lines, no escapes and no continuation lines. The service's type-name tables
// and the column template are both written in it.

#include <map>
#include <string>
#include <string_view>
#include <vector>

namespace kestrix::csv {

// Key text to value text.
using Properties = std::map<std::string, std::string, std::less<>>;

// True for the characters trimmed off lines, keys and values: Unicode general
// category Zs and bidirectional classes WS, B and S (among them blank, tab,
// the line breaks, U+001F, U+00A0 and U+3000, but not U+FEFF). A negative
// code point (an ill-formed byte) is not white space.
bool is_properties_white_space(int code_point);

// The text without white space at either end.
std::string_view trim_white_space(std::string_view text);

// The lines of a UTF-8 text, split at LF, CR, CR LF (one break), VT, FF,
// U+001C, U+001D, U+001E, NEL, LS and PS; the breaks belong to no line. A
// text that ends with a break has no empty last line.
std::vector<std::string_view> split_lines(std::string_view text);

// One line of a properties text that holds a key, as load_properties reads it.
struct PropertiesLine {
    std::size_t number;  // 1 for the first line, counting the breaks of split_lines
    std::string key;
    std::string value;
    bool has_separator;  // false for a line that is a key alone
};

// The lines of a properties text that are neither blank nor comments, in
// order, each read as load_properties reads it.
std::vector<PropertiesLine> properties_lines(std::string_view text, std::string_view separator = "=",
                                             std::string_view comment_mark = "#");

// Reads a properties text. Each line is trimmed; empty lines and lines that
// begin with comment_mark are skipped. The key is the trimmed text before the
// first separator, the value the trimmed text after it stripped of every
// double quote at its start and at its end; a line without separator is a key
// with the empty value. A later line replaces an earlier one with the same
// key. When keys is given, the key of every line read is appended to it, so a
// repeated key appears again at its later place. Raises std::invalid_argument
// for an empty separator.
Properties load_properties(std::string_view text, std::string_view separator = "=",
                           std::string_view comment_mark = "#", std::vector<std::string>* keys = nullptr);

// The table's value for key when the table holds key (also an empty value),
// and key itself otherwise.
std::string value_if_found_else_key(const Properties& table, std::string_view key);

}  // namespace kestrix::csv
