#pragma once
// Progress lines on standard output. Every piece is flushed at once: a line
// around a request is printed in two pieces and the first must be visible
// while the request runs.

#include <string_view>

namespace kestrix::util {

// Writes text to standard output without a line end.
void print(std::string_view text);

// Writes text and a line end to standard output.
void print_line(std::string_view text);

}  // namespace kestrix::util
