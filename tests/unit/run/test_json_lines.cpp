// The objects of --json: their members in a fixed order, null for what the
// summary lacks, the counts of every outcome, nothing after the summary.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "run/json_lines.hpp"

namespace kestrix::run {
namespace {

const Json SUMMARY = Json::parse(R"({"activityId": 17, "activityName": "Run", "duration": 60.0,
    "startTimeLocal": "2026-06-11 09:30:00", "startTimeGMT": "2026-06-11 07:30:00"})");

std::vector<std::string> keys_of(const Json& object) {
    std::vector<std::string> keys;
    for (const auto& [key, value] : object.items()) keys.push_back(key);
    return keys;
}

TEST(JsonLinesObjects, AnActivityHasEveryMemberInOrder) {
    const Json object = activity_object(SUMMARY, outcome::written, {"export/activity_17.gpx"}, std::nullopt);
    EXPECT_EQ(object.dump(), R"({"kestrix":1,"type":"activity","id":17,"name":"Run",)"
                             R"("start":"2026-06-11T09:30:00+02:00","outcome":"new",)"
                             R"("files":["export/activity_17.gpx"],"message":null})");
}

TEST(JsonLinesObjects, WhatTheSummaryLacksOrCannotGiveIsNull) {
    struct Case {
        const char* summary;
        const char* expected;  // id, name and start
    };
    const std::vector<Case> cases = {
        {R"({})", R"([null,null,null])"},
        {R"({"activityId": "17", "activityName": 5, "startTimeLocal": "2026-06-11 09:30:00"})",
         R"([null,null,null])"},
        {R"({"activityId": 17, "startTimeLocal": "2026-06-11 09:30:00", "startTimeGMT": "no time"})",
         R"([17,null,null])"},
        {R"({"activityId": 18, "startTimeLocal": "2026-06-11T09:30:00.0", "startTimeGMT": "2026-06-11 10:30:00"})",
         R"([18,null,"2026-06-11T09:30:00-01:00"])"},
    };
    for (const auto& c : cases) {
        const Json object =
            activity_object(Json::parse(c.summary), outcome::failed, {}, "GarminException: no");
        EXPECT_EQ(keys_of(object), (std::vector<std::string>{"kestrix", "type", "id", "name", "start",
                                                             "outcome", "files", "message"}));
        EXPECT_EQ(Json::array({object["id"], object["name"], object["start"]}).dump(), c.expected)
            << c.summary;
        EXPECT_EQ(object["message"], "GarminException: no");
    }
}

TEST(JsonLinesWriter, CountsEveryOutcomeAndEndsWithTheSummary) {
    std::vector<std::string> lines;
    JsonLines json([&](std::string_view line) { lines.emplace_back(line); }, "export", true, 100.0);
    json.activity(SUMMARY, outcome::would_fetch);
    json.activity(SUMMARY, outcome::excluded);
    json.activity(SUMMARY, outcome::would_fetch);
    json.summary(0, 2, 90.5, 112.25, std::nullopt);
    json.activity(SUMMARY, outcome::written);  // after the summary: nothing
    json.summary(1, 0, 0, 200.0, "late");
    ASSERT_EQ(lines.size(), 4U);
    EXPECT_EQ(
        lines[3],
        R"({"kestrix":1,"type":"summary","counts":{"new":0,"present":0,"already_there":0,)"
        R"("excluded":1,"skipped":0,"failed":0,"would_fetch":2,"from_local_file":0},"waits":2,"waited_seconds":90.5,)"
        R"("seconds":12.25,"folder":"export","dry_run":true,"exit_status":0,"message":null})");
}

TEST(JsonLinesWriter, TextThatIsNoUtf8StillGivesALine) {
    std::vector<std::string> lines;
    JsonLines json([&](std::string_view line) { lines.emplace_back(line); }, "export", false, 0);
    Json summary = SUMMARY;
    summary["activityName"] = std::string("Lauf \xff");
    json.activity(summary, outcome::written);
    json.summary(1, 0, 0, 1, std::string("cannot write \xfe"));
    ASSERT_EQ(lines.size(), 2U);
    EXPECT_EQ(Json::parse(lines[0])["name"], "Lauf \xef\xbf\xbd");
    EXPECT_EQ(Json::parse(lines[1])["message"], "cannot write \xef\xbf\xbd");
}

}  // namespace
}  // namespace kestrix::run
