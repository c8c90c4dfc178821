#pragma once
// The lines of --json on standard output: one object per activity as its
// outcome is known, and a summary object last. Every object carries
// "kestrix": 1, the version of this shape; a change that could break a reader
// gets a new number, a new member does not.

#include <cstddef>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "util/json.hpp"

namespace kestrix::run {

// The shape's version, in every object.
constexpr int JSON_LINES_VERSION = 1;

// What became of an activity, as the "outcome" member says it; also the
// member names of the summary's "counts", in this order.
namespace outcome {
constexpr std::string_view written = "new";
constexpr std::string_view present = "present";
constexpr std::string_view already_there = "already_there";
constexpr std::string_view excluded = "excluded";
constexpr std::string_view skipped = "skipped";
constexpr std::string_view failed = "failed";
constexpr std::string_view would_fetch = "would_fetch";          // a dry run's download
constexpr std::string_view from_local_file = "from_local_file";  // new, made from a file of --from-files
}  // namespace outcome

// An activity's object: its id (a number, as the service gives it) and name
// from the summary, its start with the offset as the CSV's startTimeIso (null
// where the summary lacks one or cannot give it), the
// outcome, the files written for it and the failure's message (null unless
// it failed).
Json activity_object(const Json& summary, std::string_view outcome, const std::vector<std::string>& files,
                     const std::optional<std::string>& message);

// How the run ended, beside the counts.
struct RunEnd {
    int exit_status = 0;
    int waits = 0;              // waits for the service's rate limits
    double waited_seconds = 0;  // their seconds in all
    double seconds = 0;         // the run's duration
    std::string folder;         // the export folder
    bool dry_run = false;
    std::optional<std::string> message;  // the failure that ended the run
};

// The summary object: the counts of the outcomes (every outcome, 0 when none
// had it), the waits, the duration, the folder, whether it was a dry run, the
// exit status and the message of the failure that ended the run (null when
// none did).
Json summary_object(const Json& counts, const RunEnd& end);

// Writes the objects, one compact line each, through its sink, and counts
// the outcomes for the summary. Made by the driver for a run with --json and
// passed down to where outcomes are known.
class JsonLines {
public:
    using Sink = std::function<void(std::string_view line)>;

    // The folder and whether it is a dry run go into the summary; `started`
    // is the run's start on the monotonic clock.
    JsonLines(Sink sink, std::string folder, bool dry_run, double started);

    void activity(const Json& summary, std::string_view outcome, const std::vector<std::string>& files = {},
                  const std::optional<std::string>& message = std::nullopt);
    // The last line, at `now` on the monotonic clock; nothing is written after it.
    void summary(int exit_status, int waits, double waited_seconds, double now,
                 const std::optional<std::string>& message = std::nullopt);

private:
    Sink sink_;
    std::string folder_;
    bool dry_run_;
    double started_;
    Json counts_;
    bool ended_ = false;
};

// The sink of the program: standard output, flushed after every line so that
// a reader sees each activity as it is done.
void write_to_standard_output(std::string_view line);

}  // namespace kestrix::run
