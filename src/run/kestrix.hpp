#pragma once
// The export run driver and the program's entry point.

#include <optional>
#include <string>
#include <vector>

#include "run/interruption.hpp"
#include "run/json_lines.hpp"
#include "service/access/access.hpp"

namespace kestrix::run {

// Runs one export from the command line to "Done!". Gives the exit status of
// a run that ends normally: 0, 2 after a parse error, 1 when the exclusion
// list cannot be used. Other failures and Ctrl-C pass on. The run's access is
// made in `access` once the options are known; the caller keeps it to tell
// whether a failure came from the service's rate limit; with --json, the
// writer of its lines is made in `json`, whose summary the caller writes;
// `reach` tells it how far the item loop got.
int run_export(const std::vector<std::string>& argv, std::optional<service::Access>& access,
               std::optional<JsonLines>& json, Reach& reach);

// Runs run_export and maps the way it ends to the exit status: a failure is shown as
// its kind and message on standard error and, once logging is set up, as an
// ERROR record in the log file (status 1); a stop signal as "Interrupted" on
// standard output and a WARNING record of how far the run got (status 128
// plus the signal's number: 130, 143 or 129). With --json the summary line
// ends standard output.
int entry_point(int argc, char** argv);

}  // namespace kestrix::run
