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

// What print has written since the last line end: the first piece of a line
// around a request while the request runs, else "". Something that must show
// a line of its own meanwhile (a wait, say) can end it and show it again.
std::string_view open_line();

}  // namespace kestrix::util
