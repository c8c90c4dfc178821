#pragma once
// Where the log records of a run go: the log file "kestrix.log" and the
// console (standard error), each with its own format and threshold.

#include <chrono>
#include <string>
#include <string_view>

#include "util/args.hpp"
#include "util/log.hpp"

namespace kestrix::run {

// The log directory: `logpath` when given and not empty, else the export directory.
std::string log_directory(const Args& args);

// Creates the log directory with its parents when needed, opens "kestrix.log"
// in it for appending and installs the file output (every record) and the
// console output (WARNING and above). Logs nothing. Raises OsError when the
// directory cannot be made or the file cannot be opened.
void setup_logging(const Args& args);

// The console output alone, for a run that writes no file (--dry-run); the
// records meant for the file go nowhere.
void setup_console_logging();

// Adapts the two thresholds to the verbosity, file output first, and logs
// each output's new threshold. A quiet console shows ERROR records only.
void logging_verbosity(int verbosity, bool quiet = false);

// One record in the file format: "YYYY-MM-DD HH:MM:SS,mmm [LEVEL  ] message\n".
std::string file_record(std::chrono::system_clock::time_point when, log::Level level,
                        std::string_view message);

// One record in the console format: "[LEVEL] message\n".
std::string console_record(log::Level level, std::string_view message);

}  // namespace kestrix::run
