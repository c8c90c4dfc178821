#pragma once
// Whole-file reading and text checks shared by every layer.

#include <string>
#include <string_view>

namespace kestrix::util {

// The whole content of a file as bytes. Raises OsError naming the path and
// the reason when it cannot be read.
std::string read_file(const std::string& path);

// True when text is well-formed UTF-8.
bool is_valid_utf8(std::string_view text);

// Raises Failure naming `what` when text is not well-formed UTF-8.
void require_utf8(std::string_view text, std::string_view what);

}  // namespace kestrix::util
