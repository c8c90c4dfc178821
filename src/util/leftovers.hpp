#pragma once
// Temporary files that a killed run left behind in a folder.

#include <string>
#include <vector>

namespace kestrix::util {

// Removes, below directory and in its subfolders (symbolic links to folders
// are not followed), every temporary file of a whole-file write
// (temporary_name_for) whose process no longer runs, and logs each at INFO.
// Those of this process and of running ones stay. A folder that cannot be
// read is passed over; nothing here ends the run. Gives the removed paths.
std::vector<std::string> remove_leftover_temporaries(const std::string& directory);

}  // namespace kestrix::util
