/*
 * Checks the display names made from type keys, where underscores become blanks and words are
 * title-cased, and the name tables gathered from a list of activity summaries.
 */
#include <gtest/gtest.h>

#include "csv/type_name_fallback.hpp"

namespace kestrix::csv {
namespace {

TEST(WordsOfKey, TitleCaseWithBlanksForUnderscores) {
    EXPECT_EQ(words_of_key("trail_running"), "Trail Running");
    EXPECT_EQ(words_of_key("running"), "Running");
    EXPECT_EQ(words_of_key("multi_sport"), "Multi Sport");
    EXPECT_EQ(words_of_key("e_bike_mountain"), "E Bike Mountain");
    EXPECT_EQ(words_of_key(""), "");
}

TEST(FallbackTypeNames, CoverTheListedKeysAndEveryParent) {
    const Json run = Json::parse(R"({"activityType": {"typeKey": "trail_running"},
                                     "eventType": {"typeKey": "race"}})");
    // A numeric typeKey, a null eventType and a summary with neither member must add no entry and
    // must not throw.
    const Json odd = Json::parse(R"({"activityType": {"typeKey": 7}, "eventType": null})");
    const Json bare = Json::parse(R"({"activityId": 1})");
    const std::vector<const Json*> summaries = {&run, &odd, &bare};

    const Properties activity = fallback_activity_type_names(summaries);
    EXPECT_EQ(activity.at("activity_type_trail_running"), "Trail Running");
    EXPECT_EQ(activity.at("activity_type_winter_sports"), "Winter Sports");  // a parent
    EXPECT_EQ(activity.at("activity_type_running"), "Running");
    EXPECT_FALSE(activity.contains("activity_type_7"));

    // Comparing the whole map shows that event keys get no prefix and that no parents are added,
    // unlike the activity table.
    const Properties event = fallback_event_type_names(summaries);
    EXPECT_EQ(event, (Properties{{"race", "Race"}}));
}

}  // namespace
}  // namespace kestrix::csv
