#pragma once
// The user's most recent activities, fetched page by page, newest first, each
// multisport activity followed by its parts.

#include <array>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "service/http/endpoints.hpp"
#include "service/http/request.hpp"
#include "util/args.hpp"
#include "util/file_writer.hpp"
#include "util/json.hpp"

namespace kestrix::catalogue {

inline constexpr long long SINGLE_REQUEST_LIMIT = 1000;
inline constexpr long long TOTAL_ACTIVITY_LIMIT = 10000;

// Every member of an activity summary that some part of the program reads;
// the listed summaries keep only these.
// clang-format off
inline constexpr std::array<std::string_view, 23> READ_MEMBERS = {
    "activityId", "activityName", "description", "activityType", "eventType", "startTimeLocal",
    "startTimeGMT", "beginTimestamp", "duration", "distance", "averageSpeed", "maxHR", "averageHR",
    "elevationCorrected", "startLatitude", "startLongitude", "endLatitude", "endLongitude", "vO2MaxValue",
    "steps", "averageBikingCadenceInRevPerMinute", "maxBikingCadenceInRevPerMinute", "strokes"};
// The zone seconds, read only on the key route, whose host serves no zone list.
inline constexpr std::array<std::string_view, 5> KEY_ROUTE_READ_MEMBERS = {
    "hrTimeInZone_1", "hrTimeInZone_2", "hrTimeInZone_3", "hrTimeInZone_4", "hrTimeInZone_5"};
// clang-format on

// The number of summaries to list: TOTAL_ACTIVITY_LIMIT for exactly "all",
// else the count as a decimal whole number (optional sign, white space around
// it) capped at TOTAL_ACTIVITY_LIMIT. Raises Failure for anything else.
long long wanted_total(const std::string& count);

struct ActivityList {
    std::vector<Json> activities;  // newest first, multisport parts included
    long long listed = 0;          // the summaries the service returned, parts not counted
};

// Whether the count asks for more than TOTAL_ACTIVITY_LIMIT ("all" does).
bool wants_beyond_limit(const std::string& count);

// Fetches pages of at most SINGLE_REQUEST_LIMIT until the wanted total is
// listed or a page brings other than exactly 1000 summaries, each page of the
// activities that started between --since and --until when they are given.
ActivityList list_activities(const Args& args, const service::HttpCaller& http_caller,
                             const util::FileWriter& file_writer);

// Fetches pages of at most SINGLE_REQUEST_LIMIT until the wanted total is
// listed or a page brings other than exactly 1000 summaries. Only summaries
// the service returned count, not the inserted multisport parts. Every
// request goes through http_caller and every file through file_writer.
std::vector<Json> fetch_activity_list(const Args& args, const service::HttpCaller& http_caller,
                                      const util::FileWriter& file_writer);

// One page: prints "Querying list of activities <first>..<last>... Done.",
// saves the answer as "activities-<first>-<last>.json", expands multisport
// activities. Gives the expanded page and the number of summaries returned.
std::pair<std::vector<Json>, long long> fetch_activity_chunk(const Args& args, long long num_to_download,
                                                             long long total_downloaded,
                                                             const service::HttpCaller& http_caller,
                                                             const util::FileWriter& file_writer);

// Drops the members of a summary that the program never reads, so that ten
// thousand listed activities stay small in memory (the saved page files keep
// every member). The key route also keeps the members that stand in for the
// details (csv::SUMMARY_SOURCES).
Json kept_members(Json summary, service::Route route = service::Route::password);

}  // namespace kestrix::catalogue
