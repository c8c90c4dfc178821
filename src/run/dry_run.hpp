#pragma once
// What a run would do with each listed activity, said instead of done.

#include <string>
#include <string_view>
#include <unordered_set>
#include <vector>

#include "catalogue/actions.hpp"

namespace kestrix::run {

// What a run would do with the item, as --json names it: "skipped",
// "excluded", "present", "already_there" or "would_fetch".
std::string_view dry_run_outcome(const catalogue::ActionItem& item,
                                 const std::unordered_set<std::string>& with_data_files);

// One line per item, "<what> : Garmin Connect activity (n/total) [id]", what
// being "Would fetch", "Present", "Already there" (a data file of the
// activity lies below the export folder, so a run fetches its details but
// writes no data file), "Excluding" or "Skipping"; then a line with the
// counts. `with_data_files` holds the ids of the activities that have a data
// file below the folder; `from_local` those that a file of --from-files
// matched, whose "Would fetch" lines end in " from the local file" and which
// the counts give apart, when there are any.
std::vector<std::string> dry_run_lines(const std::vector<catalogue::ActionItem>& actions,
                                       const std::unordered_set<std::string>& with_data_files,
                                       const std::unordered_set<std::string>& from_local = {});

}  // namespace kestrix::run
