#pragma once
// The usage summary and the help text of the command line.

#include <string>
#include <string_view>

namespace kestrix::app {

// "usage: <prog> [-h] ..." with every option, wrapped, ending in a line end.
std::string usage_text(std::string_view prog);

// The usage, the description "Kestrix" and every option with its help text.
std::string help_text(std::string_view prog);

}  // namespace kestrix::app
