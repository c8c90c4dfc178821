#include <gtest/gtest.h>

#include "catalogue/activity_list.hpp"
#include "util/errors.hpp"

namespace kestrix::catalogue {
namespace {

TEST(WantedTotal, AllOrAWholeNumberCapped) {
    struct Case {
        std::string count;
        long long total;
    };
    const std::vector<Case> cases = {
        {"all", 10000}, {"1", 1},     {"2500", 2500},    {"1000", 1000}, {"20000", 10000},
        {"0", 0},       {"-3", -3},   {" 7 ", 7},        {"+7", 7},      {"\t12\n", 12},
        {"007", 7},     {"10001", 10000}, {"99999999999999999999999", 10000}, {"-99999999999999999999", -10001},
    };
    for (const auto& c : cases) EXPECT_EQ(wanted_total(c.count), c.total) << c.count;
}

TEST(WantedTotal, AnythingElseIsAFailure) {
    for (const std::string bad : {"All", "ALL", "ten", "5.0", "", " ", "+", "1 000", "1_000", "0x10", "7a"}) {
        EXPECT_THROW(wanted_total(bad), Failure) << bad;
    }
}

TEST(KeptMembers, OnlyWhatTheProgramReads) {
    const Json summary = Json::parse(R"({
        "activityId": 1, "activityName": "Run", "ownerFullName": "Ann", "summarizedDiveInfo": {"x": 1},
        "activityType": {"typeId": 1, "typeKey": "running", "parentTypeId": 17, "isHidden": false},
        "eventType": {"typeKey": "race", "sortOrder": 3}, "distance": 1234.0, "steps": 0,
        "startTimeLocal": "2020-06-02 07:05:09", "description": null})");
    const Json kept = kept_members(summary);
    EXPECT_EQ(kept, Json::parse(R"({
        "activityId": 1, "activityName": "Run", "description": null,
        "activityType": {"typeId": 1, "typeKey": "running", "parentTypeId": 17},
        "eventType": {"typeKey": "race"}, "startTimeLocal": "2020-06-02 07:05:09",
        "distance": 1234.0, "steps": 0})"));
    EXPECT_TRUE(kept["distance"].is_number_float());
    EXPECT_EQ(kept_members(Json::parse(R"({"activityType": null})")), Json::parse(R"({"activityType": null})"));
}

}  // namespace
}  // namespace kestrix::catalogue
