#pragma once
// The usage summary and the help text of the command line.

#include <string>
#include <string_view>

namespace kestrix::cli {

// "usage: <prog> [-h] ..." with every option of the first release, wrapped,
// ending in a line end: what a parse error shows, as it always did.
std::string usage_text(std::string_view prog);

// The same with every option.
std::string full_usage_text(std::string_view prog);

// The full usage, the description "Kestrix" and what the program does, every
// option with its help text in its group, the environment variables, the
// state folder and the exit statuses; with a `config_note`, also which
// config file is read (config_file_note).
std::string help_text(std::string_view prog, std::string_view config_note = "");

}  // namespace kestrix::cli
