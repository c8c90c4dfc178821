#pragma once
// The account overview: the profile's display name and the user statistics.

#include "util/args.hpp"

namespace kestrix::catalogue {

// Prints "Getting display name... Done. displayName=<name>" and "Fetching
// user stats... Done.", saves "userstats.json" (and "user.json" above
// verbosity 0) in the export directory.
void fetch_userstats(const Args& args);

}  // namespace kestrix::catalogue
