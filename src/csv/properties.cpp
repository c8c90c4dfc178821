#include "csv/properties.hpp"

#include <algorithm>
#include <stdexcept>

#include <unicode/uchar.h>

#include "util/utf8.hpp"

namespace kestrix::csv {

namespace {

using util::next_code_point;
using util::previous_code_point;

bool is_line_break(UChar32 c) {
    switch (c) {
        case 0x0A:
        case 0x0B:
        case 0x0C:
        case 0x0D:
        case 0x1C:
        case 0x1D:
        case 0x1E:
        case 0x85:
        case 0x2028:
        case 0x2029:
            return true;
        default:
            return false;
    }
}

std::string_view strip_quotes(std::string_view text) {
    const auto first = text.find_first_not_of('"');
    if (first == std::string_view::npos) return {};
    return text.substr(first, text.find_last_not_of('"') - first + 1);
}

}  // namespace

bool is_properties_white_space(int code_point) {
    if (code_point < 0) return false;
    if (u_charType(code_point) == U_SPACE_SEPARATOR) return true;
    const auto direction = u_charDirection(code_point);
    return direction == U_WHITE_SPACE_NEUTRAL || direction == U_BLOCK_SEPARATOR ||
           direction == U_SEGMENT_SEPARATOR;
}

std::string_view trim_white_space(std::string_view text) {
    std::size_t begin = 0;
    while (begin < text.size()) {
        std::size_t next = begin;
        if (!is_properties_white_space(next_code_point(text, next))) break;
        begin = next;
    }
    std::size_t end = text.size();
    while (end > begin) {
        std::size_t previous = end;
        if (!is_properties_white_space(previous_code_point(text, previous))) break;
        end = previous;
    }
    return text.substr(begin, end - begin);
}

std::vector<std::string_view> split_lines(std::string_view text) {
    std::vector<std::string_view> lines;
    std::size_t line_start = 0;
    std::size_t at = 0;
    while (at < text.size()) {
        const std::size_t here = at;
        const UChar32 c = next_code_point(text, at);
        if (!is_line_break(c)) continue;
        lines.push_back(text.substr(line_start, here - line_start));
        if (c == 0x0D && at < text.size() && text[at] == '\n') ++at;
        line_start = at;
    }
    if (line_start < text.size()) lines.push_back(text.substr(line_start));
    return lines;
}

std::vector<PropertiesLine> properties_lines(std::string_view text, std::string_view separator,
                                             std::string_view comment_mark) {
    if (separator.empty()) throw std::invalid_argument("empty properties separator");
    std::vector<PropertiesLine> read;
    std::size_t number = 0;
    for (const std::string_view raw : split_lines(text)) {
        ++number;
        const std::string_view line = trim_white_space(raw);
        if (line.empty() || line.starts_with(comment_mark)) continue;
        const auto cut = line.find(separator);
        PropertiesLine entry{
            number, std::string(trim_white_space(line.substr(0, cut))), {}, cut != std::string_view::npos};
        if (entry.has_separator)
            entry.value = strip_quotes(trim_white_space(line.substr(cut + separator.size())));
        read.push_back(std::move(entry));
    }
    return read;
}

Properties load_properties(std::string_view text, std::string_view separator, std::string_view comment_mark,
                           std::vector<std::string>* keys) {
    Properties table;
    for (PropertiesLine& line : properties_lines(text, separator, comment_mark)) {
        if (keys != nullptr) keys->push_back(line.key);
        table.insert_or_assign(std::move(line.key), std::move(line.value));
    }
    return table;
}

std::string value_if_found_else_key(const Properties& table, std::string_view key) {
    const auto found = table.find(key);
    return found != table.end() ? found->second : std::string(key);
}

}  // namespace kestrix::csv
