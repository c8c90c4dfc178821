#include <gtest/gtest.h>

#include <stdexcept>

#include "run/dry_run.hpp"
#include "run/item_loop.hpp"
#include "run/progress.hpp"
#include "run/run_report.hpp"
#include "service/access/sign_in_client.hpp"
#include "service/http/errors.hpp"
#include "util/console.hpp"
#include "util/errors.hpp"

namespace kestrix::run {
namespace {

TEST(Progress, EstimatesTheTimeLeftFromTheRecentPace) {
    Progress progress(10, 8, 100.0);  // two of the ten items are passed over
    EXPECT_EQ(progress.seconds_left(), std::nullopt);
    EXPECT_EQ(progress.text(1, 100.0, 80), "[1/10] 0% · 0:00");
    progress.fetched(110.0);
    progress.fetched(130.0);  // 15 s each so far, a wait included
    ASSERT_TRUE(progress.seconds_left());
    EXPECT_DOUBLE_EQ(*progress.seconds_left(), 6 * 15.0);
    EXPECT_EQ(progress.text(5, 190.0, 80), "[5/10] 40% · 1:30 · about 2 min left");
}

TEST(Progress, FollowsOnlyTheRecentPace) {
    Progress progress(100, 100, 0.0);
    progress.fetched(3000.0);  // one long wait at the start
    for (int i = 1; i <= 40; ++i) progress.fetched(3000.0 + i);
    ASSERT_TRUE(progress.seconds_left());
    EXPECT_DOUBLE_EQ(*progress.seconds_left(), 59.0);  // a second each for the 59 left
}

TEST(Progress, LeavesOutPartsToFitANarrowTerminal) {
    Progress progress(3029, 3029, 0.0);
    for (int i = 1; i <= 1233; ++i) progress.fetched(i * 1.86);
    const double now = 1233 * 1.86;
    struct Case {
        std::size_t columns;
        std::string text;
    };
    const std::string full = "[1234/3029] 40% · 38:13 · about 56 min left";  // 43 characters
    const std::vector<Case> cases = {
        {80, full},
        {44, full},
        {43, "[1234/3029] 40% · about 56 min left"},
        {36, "[1234/3029] 40% · about 56 min left"},
        {35, "[1234/3029] 40% · 56 min left"},
        {30, "[1234/3029] 40% · 56 min left"},
        {29, "[1234/3029] 40%"},
        {16, "[1234/3029] 40%"},
        {10, "[1234/302"},
    };
    for (const auto& c : cases) {
        const std::string text = progress.text(1234, now, c.columns);
        EXPECT_EQ(text, c.text) << c.columns;
        EXPECT_EQ(util::fit_to_width(text, c.columns), text) << c.columns;
    }
}

TEST(Progress, ClockAndTimeLeftTexts) {
    EXPECT_EQ(clock_text(0), "0:00");
    EXPECT_EQ(clock_text(2292.7), "38:12");
    EXPECT_EQ(clock_text(3753), "1:02:33");
    EXPECT_EQ(time_left_text(40), "about 40 s left");
    EXPECT_EQ(time_left_text(89.4), "about 89 s left");
    EXPECT_EQ(time_left_text(89.6), "about 2 min left");
    EXPECT_EQ(time_left_text(90), "about 2 min left");
    EXPECT_EQ(time_left_text(3300), "about 55 min left");
    EXPECT_EQ(time_left_text(7200), "about 2 h 0 min left");
    EXPECT_EQ(time_left_text(11420), "about 3 h 10 min left");
}

TEST(FitToWidth, CutsCharactersNotBytes) {
    EXPECT_EQ(util::fit_to_width("abc", 4), "abc");
    EXPECT_EQ(util::fit_to_width("abcd", 4), "abc");
    EXPECT_EQ(util::fit_to_width("a·b·c", 4), "a·b");
    EXPECT_EQ(util::fit_to_width("abc", 0), "");
    EXPECT_EQ(util::fit_to_width("HTTP 429 (rate limit): trying again in 12 s", 20, util::Keep::end),
              "…ying again in 12 s");
    EXPECT_EQ(util::fit_to_width("abc", 2, util::Keep::end), "…");
}

TEST(Summary, CountsWaitsDurationFolderAndRows) {
    Tally tally;
    tally.written = 12;
    tally.present = 3017;
    tally.already_there = 1;
    tally.excluded = 2;
    tally.failed = {{"7", "HTTPError: x"}};
    EXPECT_EQ(summary_lines(tally, {3, 95.5, 3753, "./2026-12-16_kestrix"}),
              (std::vector<std::string>{
                  "Summary: 12 new, 3017 present (passed over), 1 already there, 2 excluded, 1 failed",
                  "         3 waits for rate limits, 1:35 in all; took 1:02:33",
                  "         folder ./2026-12-16_kestrix, 12 CSV rows added"}));
    Tally one;
    one.written = 1;
    one.skipped = 2;
    EXPECT_EQ(summary_lines(one, {0, 0, 5, "d"}),
              (std::vector<std::string>{
                  "Summary: 1 new, 0 present (passed over), 0 already there, 0 excluded, 0 failed, 2 skipped",
                  "         no waits for rate limits; took 0:05", "         folder d, 1 CSV row added"}));
    Tally local;
    local.written = 3;
    local.from_local = 2;
    EXPECT_EQ(summary_lines(local, {0, 0, 5, "d"}).front(),
              "Summary: 3 new (2 from local files), 0 present (passed over), 0 already there, 0 excluded, 0 "
              "failed");
}

TEST(FailedList, NamesEachWithItsReasonAndHowToPassThemOver) {
    const std::vector<FailedActivity> failed = {{"1002", "HTTPError: a"}, {"1004", "DocumentError: b"}};
    EXPECT_EQ(failed_lines(failed, std::nullopt),
              (std::vector<std::string>{
                  "2 activities failed twice:", "  1002: HTTPError: a", "  1004: DocumentError: b",
                  "To pass them over, put {\"ids\": [\"1002\", \"1004\"]} into a file, say "
                  "skip.json, and add --exclude skip.json"}));
    EXPECT_EQ(failed_lines({failed[0]}, "mine.json").back(),
              "To pass them over, add \"1002\" to the \"ids\" of mine.json");
}

TEST(EndsTheRun, OnlyFailuresOfOneActivityLetTheLoopGoOn) {
    const service::HttpError server_error(500, "Internal Server Error", {});
    const service::HttpError unauthorized(401, "Unauthorized", {});
    struct Case {
        std::exception_ptr failure;
        bool whole_run;
    };
    const std::vector<Case> cases = {
        {std::make_exception_ptr(server_error), false},
        {std::make_exception_ptr(DocumentError("the member x is missing")), false},
        {std::make_exception_ptr(
             GarminException("Failed. Got an HTTP error 500", std::make_exception_ptr(server_error))),
         false},
        {std::make_exception_ptr(ValueError("no time")), false},
        {std::make_exception_ptr(unauthorized), true},
        {std::make_exception_ptr(OsError("disk full")), true},
        {std::make_exception_ptr(service::ConnectionFailure("no route")), true},
        {std::make_exception_ptr(
             GarminException("details", std::make_exception_ptr(service::ConnectionFailure("reset")))),
         true},
        {std::make_exception_ptr(service::AuthenticationError("token refused")), true},
        {std::make_exception_ptr(std::bad_alloc()), true},
        {std::make_exception_ptr(std::runtime_error("a library's failure")), true},
    };
    for (const auto& c : cases) {
        try {
            std::rethrow_exception(c.failure);
        } catch (const std::exception& failure) {
            EXPECT_EQ(ends_the_run(failure), c.whole_run) << failure.what();
        }
    }
}

catalogue::ActionItem item(long long index, char action, long long id) {
    return {index, static_cast<catalogue::Action>(action),
            Json{{"activityId", id}, {"activityName", "Run " + std::to_string(id)}}};
}

TEST(DryRun, OneLinePerItemThenTheCounts) {
    const std::vector<catalogue::ActionItem> actions = {item(0, 's', 1), item(1, 'd', 2), item(2, 'p', 3),
                                                        item(3, 'd', 4), item(4, 'e', 5)};
    EXPECT_EQ(
        dry_run_lines(actions, {"4"}),
        (std::vector<std::string>{
            "Skipping     : Garmin Connect activity (1/5) [1]",
            "Would fetch  : Garmin Connect activity (2/5) [2] Run 2",
            "Present      : Garmin Connect activity (3/5) [3]",
            "Already there: Garmin Connect activity (4/5) [4] Run 4",
            "Excluding    : Garmin Connect activity (5/5) [5]",
            "Dry run: 1 to fetch, 1 present, 1 already there, 1 excluded, 1 skipped; nothing was written."}));
}

TEST(DryRun, ActivitiesMatchedByLocalFilesAreSaidAndCountedApart) {
    // Only an activity to fetch comes from a local file: one already there or
    // excluded stays as it is, whatever file matched it.
    const std::vector<catalogue::ActionItem> actions = {item(0, 'd', 1), item(1, 'd', 2), item(2, 'd', 3),
                                                        item(3, 'e', 4)};
    EXPECT_EQ(dry_run_lines(actions, {"3"}, {"2", "3", "4"}),
              (std::vector<std::string>{
                  "Would fetch  : Garmin Connect activity (1/4) [1] Run 1",
                  "Would fetch  : Garmin Connect activity (2/4) [2] Run 2 from the local file",
                  "Already there: Garmin Connect activity (3/4) [3] Run 3",
                  "Excluding    : Garmin Connect activity (4/4) [4]",
                  "Dry run: 2 to fetch (1 from local files), 0 present, 1 already there, 1 excluded; nothing "
                  "was written."}));
}

}  // namespace
}  // namespace kestrix::run
