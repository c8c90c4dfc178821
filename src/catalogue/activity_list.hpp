#pragma once
// The user's most recent activities, fetched page by page, newest first, each
// multisport activity followed by its parts.

#include <string>
#include <utility>
#include <vector>

#include "util/args.hpp"
#include "util/json.hpp"

namespace kestrix::catalogue {

inline constexpr long long SINGLE_REQUEST_LIMIT = 1000;
inline constexpr long long TOTAL_ACTIVITY_LIMIT = 10000;

// The number of summaries to list: TOTAL_ACTIVITY_LIMIT for exactly "all",
// else the count as a decimal whole number (optional sign, white space around
// it) capped at TOTAL_ACTIVITY_LIMIT. Raises Failure for anything else.
long long wanted_total(const std::string& count);

// Fetches pages of at most SINGLE_REQUEST_LIMIT until the wanted total is
// listed or a page brings other than exactly 1000 summaries. Only summaries
// the service returned count, not the inserted multisport parts.
std::vector<Json> fetch_activity_list(const Args& args);

// One page: prints "Querying list of activities <first>..<last>... Done.",
// saves the answer as "activities-<first>-<last>.json", expands multisport
// activities. Gives the expanded page and the number of summaries returned.
std::pair<std::vector<Json>, long long> fetch_activity_chunk(const Args& args, long long num_to_download,
                                                             long long total_downloaded);

// Drops the members of a summary that the program never reads, so that ten
// thousand listed activities stay small in memory (the saved page files keep
// every member).
Json kept_members(Json summary);

}  // namespace kestrix::catalogue
