#include <gtest/gtest.h>

#include "catalogue/actions.hpp"

namespace kestrix::catalogue {
namespace {

std::vector<Json> listed(std::vector<long long> ids) {
    std::vector<Json> activities;
    for (const auto id : ids) activities.push_back({{"activityId", id}});
    return activities;
}

std::string letters(const std::vector<ActionItem>& actions) {
    std::string out;
    for (const auto& item : actions) out += static_cast<char>(item.action);
    return out;
}

TEST(AnnotateActivityList, SkipBeforeExcludeThenDownload) {
    struct Case {
        long long start;
        std::vector<std::string> excluded;
        std::string actions;
    };
    const std::vector<Case> cases = {
        {1, {}, "dddd"},
        {0, {}, "dddd"},
        {-5, {}, "dddd"},
        {std::numeric_limits<long long>::min(), {}, "dddd"},
        {3, {}, "ssdd"},
        {3, {"11", "13"}, "ssed"},  // 11 lies before position 2: skipped, not excluded
        {1, {"12", "99"}, "dedd"},
        {9, {}, "ssss"},
        {1, {"12 ", "012"}, "dddd"},  // texts must be equal
    };
    for (const auto& c : cases) {
        const auto actions = annotate_activity_list(listed({11, 12, 13, 14}), c.start, c.excluded);
        EXPECT_EQ(letters(actions), c.actions) << "start " << c.start;
        ASSERT_EQ(actions.size(), 4U);
        EXPECT_EQ(actions[2].index, 2);
        EXPECT_EQ(actions[2].activity["activityId"], 13);
    }
}

TEST(AnnotateActivityList, EmptyListGivesNoActions) {
    EXPECT_TRUE(annotate_activity_list({}, 1, {"1"}).empty());
}

}  // namespace
}  // namespace kestrix::catalogue
