/*
 * Finds out with one extra request whether the listing stopped at its limit while more activities
 * remained. The checks on options and counts come first, so a run they rule out sends nothing. The
 * answer matters just as empty or not; the date in the advice comes from the activities already
 * listed.
 */
#include "catalogue/unlisted.hpp"

#include "service/http/endpoints.hpp"
#include "service/http/errors.hpp"
#include "util/calendar_date.hpp"
#include "util/json_reader.hpp"
#include "util/log.hpp"

namespace kestrix::catalogue {

namespace {

// The local start day of the oldest activity listed, or "" when its summary
// has none.
std::string oldest_listed_day(const std::vector<Json>& activities) {
    // The last entry is taken as the oldest, so the list must run from newest to oldest. A start
    // of "2024-03-05 07:12:00" gives "2024-03-05".
    if (activities.empty() || !activities.back().is_object()) return "";
    const auto start = activities.back().find("startTimeLocal");
    if (start == activities.back().end() || !start->is_string()) return "";
    const std::string day = start->get_ref<const std::string&>().substr(0, 10);
    return util::is_calendar_date(day) ? day : "";
}

}  // namespace

void warn_of_unlisted_activities(const Args& args, const ActivityList& list,
                                 const service::HttpCaller& http_caller) {
    const bool asked = args.only_new.value_or(false) || args.since || args.until;
    if (!asked || !wants_beyond_limit(args.count) || list.listed < TOTAL_ACTIVITY_LIMIT) return;
    const std::string url =
        service::url_list(TOTAL_ACTIVITY_LIMIT, 1, args.since, args.until, service::route_of(args));
    log::info("Activity list URL {}", url);
    std::string text;
    try {
        text = http_caller(url);
    } catch (const service::HttpError& error) {
        log::info("Got {} when looking past the {} activities listed", error.status(), TOTAL_ACTIVITY_LIMIT);
        return;
    }
    const std::optional<Json> page = util::read_json(text);
    // Unreadable text, a value that is no array and an empty array all count as no sign of more
    // activities, so the warning is left out.
    if (!page || !page->is_array() || page->empty()) return;
    const std::string day = oldest_listed_day(list.activities);
    if (day.empty()) {
        log::warning(
            "Older activities exist beyond the {} listed; to reach them, choose a range of dates with "
            "--since and --until.",
            TOTAL_ACTIVITY_LIMIT);
    } else {
        log::warning(
            "Older activities exist beyond the {} listed; to reach them, run again with --until {} (the "
            "day of the oldest one listed), or choose a range of dates with --since and --until.",
            TOTAL_ACTIVITY_LIMIT, day);
    }
}

}  // namespace kestrix::catalogue
