#pragma once
// Progress lines on standard output. Every piece is flushed at once: a line
// around a request is printed in two pieces and the first must be visible
// while the request runs.
//
// On a terminal the console can keep a status line below the progress lines:
// every line printed goes above it, and it is drawn again underneath. A quiet
// console (--quiet) prints nothing but what must be seen.

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>

namespace kestrix::util {

// Writes text to standard output without a line end.
void print(std::string_view text);

// Writes text and a line end to standard output.
void print_line(std::string_view text);

// Writes text without a line end even on a quiet console: a prompt. On
// standard error after set_anyway_to_standard_error(true).
void print_anyway(std::string_view text);

// What print has written since the last line end: the first piece of a line
// around a request while the request runs, else "". Something that must show
// a line of its own meanwhile (a wait, say) can end it and show it again.
std::string_view open_line();

// From now on print and print_line write nothing (print_anyway still does).
void set_quiet(bool quiet);

// True after set_quiet(true): what else writes to standard output keeps quiet too.
bool is_quiet();

// From now on print_anyway writes to standard error: standard output
// carries machine-readable lines only (--json).
void set_anyway_to_standard_error(bool to_standard_error);

// Shows text as the status line, replacing the one shown; "" takes it away.
// Only for a terminal: the caller decides whether standard output is one.
// The line is cut to the terminal's width, so it never wraps.
void show_status_line(std::string_view text);

// Takes the status line off the screen while something else (a log record
// on standard error) is written, and puts it back afterwards.
void hide_status_line();
void restore_status_line();

// The width of the terminal on standard output; none when it is no terminal.
std::optional<std::size_t> terminal_columns();

// Which part of a text that is too wide stays.
enum class Keep { start, end };

// text cut to fewer than `columns` characters (UTF-8 characters counted as
// one column each), so that writing it never moves the cursor to a new line.
// Keeping the end, the cut is marked with "…" in front.
std::string fit_to_width(std::string_view text, std::size_t columns, Keep keep = Keep::start);

}  // namespace kestrix::util
