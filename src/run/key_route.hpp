#pragma once
// What the run decides up front when it takes the key route: which command
// lines it refuses, and which columns it says will stay empty.

#include <optional>
#include <string>
#include <string_view>

#include "cli/cli.hpp"
#include "util/args.hpp"

namespace kestrix::run {

// A user name, password or ticket beside a key is a usage error (status 2, usage
// and reason on standard error); none when the command line is fine.
std::optional<cli::ParseExit> mixed_ways_refusal(const Args& args, std::string_view prog);

// The run's options on the key route: a pace of one second, passing over
// the activities exported before and going on past a failed activity, unless
// the command line chose otherwise (--pace 0, --all-again), and the record
// names the route (Args::key_route).
Args with_key_route_defaults(Args args);

// "With the API key these columns stay empty: <keys>", for the template's
// columns that the key route cannot fill, and unless details_fetched (every
// activity's details are fetched) a second line "Only the activity details
// fill these columns: <keys>; --with-details fills them at a second request
// per activity" for those that only the details fill (either line left out
// when it would name none); none when both name none or the template cannot
// be read (the run says so later).
std::optional<std::string> unfillable_columns_note(const std::string& template_path,
                                                   bool details_fetched = false);

}  // namespace kestrix::run
