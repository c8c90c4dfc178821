#pragma once
// Handing the finished CSV file to an external program.

#include <string>
#include <vector>

#include "util/args.hpp"

namespace kestrix::run {

// The two arguments the external program gets: "--" joined to the `args`
// text as one argument (just "--" without it), then the CSV path.
std::vector<std::string> external_program_arguments(const Args& args, const std::string& csv_path);

// When `external` is given and not empty: prints "Open CSV output." and the
// CSV path, starts the program without a shell (without the secrets of
// KESTRIX_API_KEY and KESTRIX_TICKET in its environment, and without this
// process's connections and files) and waits for it; its exit
// status is ignored. Raises OsError when it cannot be started.
void open_csv_output(const Args& args, const std::string& csv_path);

}  // namespace kestrix::run
