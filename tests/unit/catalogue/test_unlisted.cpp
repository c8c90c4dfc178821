/*
 * Checks when warn_of_unlisted_activities looks for activities beyond the 10000 that a listing can
 * hold, and what it then logs. It makes at most one request, for the single entry past the limit,
 * and warns if the answer is a list with an entry. A fake service records the request, and
 * LogCapture collects the log text for comparison.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "../csv/log_capture.hpp"
#include "../fakes.hpp"
#include "catalogue/unlisted.hpp"
#include "service/http/endpoints.hpp"

namespace kestrix::catalogue {
namespace {

using csv::testing_log::LogCapture;
using fakes::FakeService;

// The start day in this answer must not show up in the warning, which names the oldest activity
// already listed.
const std::string PAST = R"([{"activityId": 7, "startTimeLocal": "2001-01-01 08:00:00"}])";
const std::string WARNING =
    "warning Older activities exist beyond the 10000 listed; to reach them, run again with --until "
    "2003-04-05 (the day of the oldest one listed), or choose a range of dates with --since and --until.\n";

// Two entries stand in for a full listing, because the count is taken from `listed` and not from
// the size of `activities`. The newest comes first, so the last entry, of 2003-04-05, supplies the
// day in the warning.
ActivityList full_listing() {
    ActivityList list;
    list.listed = TOTAL_ACTIVITY_LIMIT;
    list.activities = {Json::parse(R"({"activityId": 9, "startTimeLocal": "2003-04-06 07:00:00"})"),
                       Json::parse(R"({"activityId": 8, "startTimeLocal": "2003-04-05 18:30:00"})")};
    return list;
}

TEST(WarnOfUnlistedActivities, AsksPastTheLimitOnlyWhenItWasReachedWithTheNewOptions) {
    struct Case {
        std::string label;
        std::string count;
        bool only_new;
        std::optional<std::string> since;
        std::optional<std::string> until;
        long long listed;
        std::string answer;
        std::vector<std::string> urls;
        bool warned;
    };
    // Start 10000 with limit 1 asks for just the one entry behind the limit, which is enough to
    // tell whether more exist.
    const std::string plain = service::url_list(10000, 1);
    const std::string ranged = service::url_list(10000, 1, "2000-01-01", "2010-12-31");
    const std::string until_only = service::url_list(10000, 1, std::nullopt, "2010-12-31");
    // A request needs three things: only_new or a date option, a listing that reached 10000, and a
    // count that wants more. So "20000" asks, while "10000" already has all it wanted, and 9999
    // listed means the account ran out first. The dates given are passed on in the URL, so the
    // answer concerns the same range.
    const std::vector<Case> cases = {
        {"all, only new, one more", "all", true, {}, {}, 10000, PAST, {plain}, true},
        {"all, only new, none more", "all", true, {}, {}, 10000, "[]", {plain}, false},
        {"above the limit", "20000", true, {}, {}, 10000, PAST, {plain}, true},
        {"exactly the limit asked", "10000", true, {}, {}, 10000, PAST, {}, false},
        {"fewer listed", "all", true, {}, {}, 9999, PAST, {}, false},
        {"without the new options", "all", false, {}, {}, 10000, PAST, {}, false},
        {"a range", "all", false, "2000-01-01", "2010-12-31", 10000, PAST, {ranged}, true},
        {"until alone", "all", false, {}, "2010-12-31", 10000, PAST, {until_only}, true},
        {"an answer that is no list", "all", true, {}, {}, 10000, R"({"activityId": 7})", {plain}, false},
    };
    for (const auto& c : cases) {
        FakeService service;
        service.otherwise = [&](const std::string&) { return c.answer; };
        Args args;
        args.count = c.count;
        if (c.only_new) args.only_new = true;
        args.since = c.since;
        args.until = c.until;
        ActivityList list = full_listing();
        list.listed = c.listed;
        // The capture attaches itself to the shared logger here and leaves it at the end of the
        // round, so it must exist before the call and sees no lines of other cases.
        const LogCapture log;
        warn_of_unlisted_activities(args, list, service.caller());
        EXPECT_EQ(service.urls, c.urls) << c.label;
        EXPECT_EQ(log.lines().find("warning ") != std::string::npos, c.warned) << c.label << "\n"
                                                                               << log.lines();
        if (c.warned) {
            EXPECT_TRUE(log.lines().ends_with(WARNING)) << log.lines();
        }
    }
}

TEST(WarnOfUnlistedActivities, AnHttpErrorOnlyLeavesTheWarningOut) {
    FakeService service;
    // The extra request is a mere courtesy: when it fails with a 500, the run goes on and no line
    // of level warning is logged.
    service.errors[service::url_list(10000, 1)] = 500;
    Args args;
    args.count = "all";
    args.only_new = true;
    const LogCapture log;
    EXPECT_NO_THROW(warn_of_unlisted_activities(args, full_listing(), service.caller()));
    EXPECT_EQ(log.lines().find("warning "), std::string::npos) << log.lines();
}

TEST(WarnOfUnlistedActivities, WithoutAStartDayTheWarningNamesTheRangeOptions) {
    FakeService service;
    service.otherwise = [](const std::string&) { return PAST; };
    Args args;
    args.count = "all";
    args.only_new = true;
    ActivityList list = full_listing();
    // Only the oldest entry loses its start time. The newer one still has a day, but naming it
    // would be wrong, so the warning leaves out the --until advice.
    list.activities.back().erase("startTimeLocal");
    const LogCapture log;
    warn_of_unlisted_activities(args, list, service.caller());
    EXPECT_TRUE(
        log.lines().ends_with("warning Older activities exist beyond the 10000 listed; to reach them, choose "
                              "a range of dates with --since and --until.\n"))
        << log.lines();
}

}  // namespace
}  // namespace kestrix::catalogue
