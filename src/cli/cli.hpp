#pragma once
// Parsing the command line into the argument record.

#include <functional>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "util/args.hpp"
#include "util/environment.hpp"

namespace kestrix::cli {

// Help, version and parse errors end the program at once: what to print on
// standard output and standard error, and the exit status.
struct ParseExit {
    int status = 0;
    std::string out;
    std::string err;
};

using ParseResult = std::variant<Args, ParseExit>;

// The help's line on the config file, from the options before --help.
using ConfigNote = std::function<std::string(const Args& before_help)>;

// Parses argv (the program's path first) with the given defaults for the
// export directory and the column template. Pure: reads nothing else, but
// what `config_note` reads for the help.
ParseResult parse_command_line(const std::vector<std::string>& argv, std::string_view default_directory,
                               std::string_view default_template, const ConfigNote& config_note = {});

// Parses the options of the config file (cli/config_file) that argv
// chooses, then argv, so that argv overrides them; Args::config_file names
// the file read. A refused config file, or a parse error in its options, is
// a parse error that names the file; an error of argv itself is reported
// as without the file.
ParseResult parse_with_config_file(const std::vector<std::string>& argv, const util::Lookup& lookup,
                                   std::string_view default_directory, std::string_view default_template);

// Parses argv and the config file with today's local date and CSV_TEMPLATE
// as the defaults.
ParseResult parse_arguments(const std::vector<std::string>& argv);

// The end of a malformed command line: the usage and "<prog>: error: <message>"
// on standard error, status 2.
ParseExit usage_error(std::string_view prog, std::string_view message);

// "./YYYY-MM-DD_kestrix" for the current local date.
std::string default_export_directory();

// CSV_TEMPLATE: "csv_header_default.properties" beside the program's own
// executable file, with symbolic links resolved.
std::string csv_template_path(std::string_view argv0);

}  // namespace kestrix::cli
