#pragma once
// The account of a run: what became of its activities, how long it took, and
// the activities that failed with how to pass them over.

#include <cstddef>
#include <optional>
#include <string>
#include <vector>

namespace kestrix::run {

// An activity that failed, with the failure's kind and message.
struct FailedActivity {
    std::string id;
    std::string reason;
};

// What the item loop did with the run's activities.
struct Tally {
    std::size_t written = 0;        // new data files, each with its CSV row
    std::size_t from_local = 0;     // of those, the ones made from a file of --from-files
    std::size_t already_there = 0;  // fetched, but the data file was there
    std::size_t present = 0;        // exported before, passed over
    std::size_t excluded = 0;
    std::size_t skipped = 0;  // before --start_activity_no
    std::vector<FailedActivity> failed;
};

// Everything the summary tells beside the tally.
struct RunFigures {
    int waits = 0;              // waits for the service's rate limits
    double waited_seconds = 0;  // their seconds in all
    double seconds = 0;         // the run's duration
    std::string directory;      // the export folder
};

// The summary, a few lines without line ends: counts, waits and duration,
// folder and CSV rows.
std::vector<std::string> summary_lines(const Tally& tally, const RunFigures& figures);

// The activities still failing, one line each with its reason, under a
// heading, and a line that shows how to pass them over with --exclude (the
// file given with --exclude, if any).
std::vector<std::string> failed_lines(const std::vector<FailedActivity>& failed,
                                      const std::optional<std::string>& exclude_file);

}  // namespace kestrix::run
