#pragma once
// The account overview: the profile's display name and the user statistics.

#include "service/http/request.hpp"
#include "util/args.hpp"
#include "util/file_writer.hpp"

namespace kestrix::catalogue {

// Prints "Getting display name... Done. displayName=<name>" and "Fetching
// user stats... Done.", saves "userstats.json" (and "user.json" above
// verbosity 0) in the export directory. Asks with http_caller and writes
// with file_writer; "user.json", which holds the person's name and e-mail
// address, goes through private_file_writer (util::write_private_file).
void fetch_userstats(const Args& args, const service::HttpCaller& http_caller,
                     const util::FileWriter& file_writer, const util::FileWriter& private_file_writer);

// The key route's overview: the display name from the profile settings, with
// the same line and "user.json" (above verbosity 0, through
// private_file_writer), and no user statistics, which that route does not
// serve (an INFO record says so).
void fetch_profile_settings(const Args& args, const service::HttpCaller& http_caller,
                            const util::FileWriter& private_file_writer);

}  // namespace kestrix::catalogue
