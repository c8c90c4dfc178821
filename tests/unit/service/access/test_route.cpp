#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "service/access/route.hpp"

namespace kestrix::service {
namespace {

// Only what lies below the Personal API's address gets the key's token.
TEST(IsBelow, OnlyTheAddressItselfAndWhatLiesBelowIt) {
    struct Case {
        std::string url;
        std::string base;
        bool below;
    };
    const std::vector<Case> cases = {
        {"https://personal.connectapi.garmin.com/activity-service/activity/1",
         "https://personal.connectapi.garmin.com", true},
        {"https://personal.connectapi.garmin.com", "https://personal.connectapi.garmin.com", true},
        {"https://127.0.0.1:4443/personal/activitylist-service/x", "https://127.0.0.1:4443/personal", true},
        // A host that merely begins with the address.
        {"https://personal.connectapi.garmin.com.evil.example/activity-service/activity/1",
         "https://personal.connectapi.garmin.com", false},
        {"https://127.0.0.1:44430/personal/x", "https://127.0.0.1:4443", false},
        // Another path prefix on the same host.
        {"https://127.0.0.1:4443/personalx/activity-service/activity/1", "https://127.0.0.1:4443/personal",
         false},
        {"https://127.0.0.1:4443/modern/main/js/properties/x", "https://127.0.0.1:4443/personal", false},
        {"https://connect.garmin.com/activity-service/activity/1", "https://personal.connectapi.garmin.com",
         false},
    };
    for (const auto& c : cases) EXPECT_EQ(is_below(c.url, c.base), c.below) << c.url;
}

}  // namespace
}  // namespace kestrix::service
