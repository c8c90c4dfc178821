/*
 * Checks the addresses the endpoint functions build, as literal paths appended to whatever
 * garmin_base_url returns. One table covers the plain paths and the optional date filters of the
 * activity list; a second test covers the escaping of a display name, which is free text placed
 * inside a path.
 */
#include <gtest/gtest.h>

#include "service/http/endpoints.hpp"

namespace kestrix::service {
namespace {

// In url_list the start and limit always come first, and each date is added independently: an end
// date alone gives "&endDate=2020-12-31" with no empty startDate. Leaving both dates out and
// passing two nullopts give the same form of address.
TEST(Endpoints, UrlsAreBasePathAndCompletion) {
    const std::string base = garmin_base_url();
    struct Case {
        std::string url;
        std::string path;
    };
    const std::vector<Case> cases = {
        {url_user(), "/userprofile-service/socialProfile"},
        {url_userstats("ann_42"), "/userstats-service/statistics/ann_42"},
        {url_list(0, 1000), "/activitylist-service/activities/search/activities?start=0&limit=1000"},
        {url_list(2000, 500), "/activitylist-service/activities/search/activities?start=2000&limit=500"},
        {url_list(0, 1000, "2026-01-01", "2026-03-31"),
         "/activitylist-service/activities/search/"
         "activities?start=0&limit=1000&startDate=2026-01-01&endDate=2026-03-31"},
        {url_list(1000, 5, "2026-01-01", std::nullopt),
         "/activitylist-service/activities/search/activities?start=1000&limit=5&startDate=2026-01-01"},
        {url_list(0, 1, std::nullopt, "2020-12-31"),
         "/activitylist-service/activities/search/activities?start=0&limit=1&endDate=2020-12-31"},
        {url_list(0, 7, std::nullopt, std::nullopt),
         "/activitylist-service/activities/search/activities?start=0&limit=7"},
        {url_activity("5123456789"), "/activity-service/activity/5123456789"},
        {url_zones("12"), "/activity-service/activity/12/hrTimeInZones"},
        {url_samples("12"), "/activity-service/activity/12/details"},
        {url_device("3456789012"), "/device-service/deviceservice/app-info/3456789012"},
        {url_gear("12"), "/gear-service/gear/filterGear?activityId=12"},
        {url_activity_types(), "/modern/main/js/properties/activity_types/activity_types.properties"},
        {url_event_types(), "/modern/main/js/properties/event_types/event_types.properties"},
        {url_gpx("12"), "/download-service/export/gpx/activity/12?full=true"},
        {url_tcx("12"), "/download-service/export/tcx/activity/12?full=true"},
        {url_original("12"), "/download-service/files/activity/12"},
    };
    for (const auto& c : cases) EXPECT_EQ(c.url, base + c.path);
}

// Slashes, "?" and "#" are escaped, so "../../" becomes "..%2F..%2F" and remains one segment.
// Unescaped, the name could select another path or start a query.
TEST(Endpoints, DisplayNameCannotLeaveItsPathSegment) {
    const std::string base = garmin_base_url() + "/userstats-service/statistics/";
    EXPECT_EQ(url_userstats("../../activity-service/activity/1?x=y#z"),
              base + "..%2F..%2Factivity-service%2Factivity%2F1%3Fx%3Dy%23z");
    // Escaping works on UTF-8 bytes: "ü" is the two bytes C3 BC and yields two escapes. A blank
    // becomes %20, not "+".
    EXPECT_EQ(url_userstats("Ann Müller"), base + "Ann%20M%C3%BCller");
    // These four marks are unreserved in URLs and stay readable.
    EXPECT_EQ(url_userstats("a-b.c_d~e"), base + "a-b.c_d~e");
}

}  // namespace
}  // namespace kestrix::service
