#pragma once
// Parsing the command line into the argument record.

#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "util/args.hpp"

namespace kestrix::cli {

// Help, version and parse errors end the program at once: what to print on
// standard output and standard error, and the exit status.
struct ParseExit {
    int status = 0;
    std::string out;
    std::string err;
};

using ParseResult = std::variant<Args, ParseExit>;

// Parses argv (the program's path first) with the given defaults for the
// export directory and the column template. Pure: reads nothing else.
ParseResult parse_command_line(const std::vector<std::string>& argv, std::string_view default_directory,
                               std::string_view default_template);

// Parses argv with today's local date and CSV_TEMPLATE as the defaults.
ParseResult parse_arguments(const std::vector<std::string>& argv);

// "./YYYY-MM-DD_kestrix" for the current local date.
std::string default_export_directory();

// CSV_TEMPLATE: "csv_header_default.properties" beside the program's own
// executable file, with symbolic links resolved.
std::string csv_template_path(std::string_view argv0);

}  // namespace kestrix::cli
