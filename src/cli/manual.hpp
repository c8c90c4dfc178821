#pragma once
// What the help, the man page and the shell completions tell beside the
// options (cli/options.hpp): the description, the environment, the state
// folder and the exit statuses; and the man page and the completions
// themselves, all made from the one option table.

#include <span>
#include <string>
#include <string_view>

namespace kestrix::cli {

// A name and what it means: an environment variable, an exit status.
struct Entry {
    std::string_view name;
    std::string_view text;
};

// What the program does, in a few sentences (after the description "Kestrix").
std::string_view description();

// Every environment variable the program reads.
std::span<const Entry> environment_variables();

// Where the saved sign-ins and keys are kept.
std::string_view state_folder_text();

// Every exit status, 0 to 3.
std::span<const Entry> exit_statuses();

// A column of activities.csv that a template can name: its key, its default
// header and what it holds. The CSV layer owns the table; the man page is
// given it.
struct ColumnEntry {
    std::string_view key;
    std::string_view header;
    std::string_view meaning;
};

// The manual page in roff (man(7)) for section 1, with a COLUMNS section that
// lists the columns given.
std::string man_page(std::string_view prog, std::span<const ColumnEntry> columns);

// The completion script for bash, completing every option and the choices
// of --format.
std::string bash_completion(std::string_view prog);

// The completion script for zsh (a file named "_<prog>" on $fpath).
std::string zsh_completion(std::string_view prog);

}  // namespace kestrix::cli
