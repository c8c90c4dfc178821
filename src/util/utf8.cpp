#include "util/utf8.hpp"

#include <algorithm>

#include <unicode/utf8.h>

namespace kestrix::util {

namespace {

const std::uint8_t* bytes_of(std::string_view text) {
    return reinterpret_cast<const std::uint8_t*>(text.data());
}

// A byte that continues a character (10xxxxxx) rather than starting one.
bool continues(char byte) {
    return (static_cast<unsigned char>(byte) & 0xC0) == 0x80;
}

}  // namespace

// ICU's macros take 32-bit offsets; a window of one sequence's longest length
// keeps them small for texts of any size.
std::int32_t next_code_point(std::string_view text, std::size_t& at) {
    const auto window = static_cast<std::int32_t>(std::min<std::size_t>(text.size() - at, U8_MAX_LENGTH));
    std::int32_t length = 0;
    UChar32 c = 0;
    U8_NEXT(bytes_of(text) + at, length, window, c);
    at += static_cast<std::size_t>(length);
    return c;
}

#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wold-style-cast"  // inside ICU's U8_PREV
std::int32_t previous_code_point(std::string_view text, std::size_t& end) {
    const std::size_t start = end - std::min<std::size_t>(end, U8_MAX_LENGTH);
    auto offset = static_cast<std::int32_t>(end - start);
    UChar32 c = 0;
    U8_PREV(bytes_of(text) + start, 0, offset, c);
    end = start + static_cast<std::size_t>(offset);
    return c;
}
#pragma GCC diagnostic pop

std::string_view utf8_prefix(std::string_view text, std::size_t max_bytes) {
    if (text.size() <= max_bytes) return text;
    std::size_t end = max_bytes;
    while (end > 0 && continues(text[end])) --end;
    return text.substr(0, end);
}

std::string_view utf8_suffix(std::string_view text, std::size_t max_bytes) {
    if (text.size() <= max_bytes) return text;
    std::size_t start = text.size() - max_bytes;
    while (start < text.size() && continues(text[start])) ++start;
    return text.substr(start);
}

}  // namespace kestrix::util
