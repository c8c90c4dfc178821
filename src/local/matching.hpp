#pragma once
// Tying listed activities to the activity files found, by start and length.

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "local/found_file.hpp"
#include "util/json.hpp"

namespace kestrix::local {

struct Listed {
    std::string id;
    std::int64_t start = 0;              // seconds since 1970, UTC
    std::optional<std::int64_t> length;  // elapsed seconds
};

// An activity of the list as matching needs it: its activityId, its start
// from beginTimestamp (milliseconds) or else startTimeGMT (UTC text), its
// length from elapsedDuration or else duration (seconds, rounded). None
// when it has no id or no start.
std::optional<Listed> listed_from_summary(const Json& summary);

// Starts within this many seconds can be one activity; the service cuts its
// start to the minute where the file's is later by up to about one.
inline constexpr std::int64_t START_TOLERANCE = 120;
// Lengths match within this many seconds or this share of the longer one.
inline constexpr std::int64_t LENGTH_TOLERANCE = 60;
inline constexpr double LENGTH_SHARE = 0.05;

// True when the two can be one activity: starts within START_TOLERANCE and
// lengths within LENGTH_TOLERANCE or LENGTH_SHARE. When either has no length,
// the start alone decides: a track of points without durations still says
// when it began, and a wrong tie needs another activity within two minutes.
bool can_match(const Listed& listed, const FoundFile& file);

struct Match {
    std::size_t listed;  // index into the listed activities
    std::size_t file;    // index into the files
};

// The pairs, each activity and each file in one pair at most: of all pairs
// that can match, the one with the nearest starts is taken first, then the
// nearest of those left, and so on (ties: the earlier activity, then the
// earlier file, in the order given). Sorted by listed. O(n log n) in the
// activities and files, when few files start within START_TOLERANCE of one
// another.
std::vector<Match> match(const std::vector<Listed>& listed, const std::vector<FoundFile>& files);

}  // namespace kestrix::local
