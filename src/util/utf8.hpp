#pragma once
// Stepping through UTF-8 text one code point at a time, the one way every
// layer decodes it (checking it whole is is_valid_utf8 in util/files.hpp).

#include <cstddef>
#include <cstdint>
#include <string_view>

namespace kestrix::util {

// The code point starting at `at`, moving `at` past it. An ill-formed
// sequence gives a negative value and is passed over by its longest start
// that could begin a well-formed one (at least one byte).
std::int32_t next_code_point(std::string_view text, std::size_t& at);

// The code point ending before `end`, moving `end` to its start; an
// ill-formed sequence gives a negative value, as above.
std::int32_t previous_code_point(std::string_view text, std::size_t& end);

// The longest beginning of text of at most max_bytes bytes that does not end
// inside a UTF-8 character.
std::string_view utf8_prefix(std::string_view text, std::size_t max_bytes);

// The longest end of text of at most max_bytes bytes that does not begin
// inside a UTF-8 character.
std::string_view utf8_suffix(std::string_view text, std::size_t max_bytes);

}  // namespace kestrix::util
