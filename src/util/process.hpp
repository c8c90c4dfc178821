#pragma once
// Starting another program without a shell.

#include <string>
#include <vector>

namespace kestrix::util {

// Starts `program` (a path, or a name looked up in PATH) with exactly
// `arguments` after the program itself, sharing this process's console, and
// waits for it. The child gets this process's environment without the
// variables named in `withheld`, and no open descriptor but the standard
// streams, so that no secret and no connection of this process reaches it.
// Gives its exit status (128 + signal number when a signal ended it). Raises
// OsError when it cannot be started. When Ctrl-C is pressed while waiting,
// the child is stopped too (SIGTERM, then SIGKILL if it lingers) and
// KeyboardInterrupt is raised. With `output_to_error`, what the program
// writes to its standard output goes to this process's standard error.
int run_program(const std::string& program, const std::vector<std::string>& arguments,
                const std::vector<std::string>& withheld = {}, bool output_to_error = false);

}  // namespace kestrix::util
