#include "csv/template_check.hpp"

#include <algorithm>

#include <fmt/format.h>

#include "csv/csv_record.hpp"
#include "csv/properties.hpp"

namespace kestrix::csv {

namespace {

constexpr std::string_view BYTE_ORDER_MARK = "\xEF\xBB\xBF";

bool is_column_key(std::string_view key) {
    return std::find(COLUMN_KEYS.begin(), COLUMN_KEYS.end(), key) != COLUMN_KEYS.end();
}

// Why a key that is no column key fills nothing, or nothing when it is one.
std::string unknown_key_problem(std::string_view key, bool first_line) {
    if (is_column_key(key)) return {};
    if (first_line && key.starts_with(BYTE_ORDER_MARK)) {
        return fmt::format(
            "the file begins with a byte-order mark, which makes \"{}\" no column key, so its column stays "
            "empty; save the file without it",
            key.substr(BYTE_ORDER_MARK.size()));
    }
    if (key.empty()) return "the line has no key before \"=\", so its column stays empty";
    return fmt::format("\"{}\" is no column key, so its column stays empty (--list-columns lists them)", key);
}

}  // namespace

std::vector<std::string> template_warnings(std::string_view text, std::string_view path) {
    std::vector<std::string> warnings;
    const std::vector<PropertiesLine> lines = properties_lines(text);
    for (const PropertiesLine& line : lines) {
        const std::string problem = unknown_key_problem(line.key, line.number == 1);
        if (!problem.empty())
            warnings.push_back(
                fmt::format("The column template {}, line {}: {}", path, line.number, problem));
        if (!line.has_separator) {
            warnings.push_back(
                fmt::format("The column template {}, line {}: \"{}\" has no \"=\" and no header after it, so "
                            "its column's "
                            "header is empty",
                            path, line.number, line.key));
        }
    }
    if (lines.empty()) {
        warnings.push_back(fmt::format(
            "The column template {} has no columns, so every row of activities.csv is empty", path));
    }
    return warnings;
}

}  // namespace kestrix::csv
