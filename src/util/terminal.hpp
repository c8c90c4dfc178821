#pragma once
// Questions to the user at the terminal. Both prompts raise KeyboardInterrupt
// when Ctrl-C is pressed while they wait, and EndOfInput when the input ends
// before anything was typed.

#include <string>
#include <string_view>

namespace kestrix::util {

// Writes the prompt to standard output without a line end and reads one line
// from standard input; gives the line without its line end. On a quiet console
// the prompt is shown only when standard input is a terminal.
std::string prompt_line(std::string_view prompt);

// Reads a password from the controlling terminal with echo switched off and
// restores the terminal's settings on every way out. Without a terminal it
// warns on standard error that the input may be echoed and reads standard input;
// on a quiet console (--quiet) it then shows neither the warning nor the prompt.
std::string prompt_password(std::string_view prompt = "Password: ");

// The same for any secret, with its own warning (a whole line) for the case
// without a terminal.
std::string prompt_secret(std::string_view prompt, std::string_view echo_warning);

}  // namespace kestrix::util
