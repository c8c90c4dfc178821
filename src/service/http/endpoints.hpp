#pragma once
// The service's endpoints. A URL is GARMIN_BASE_URL, the constant's path and
// its completion, joined with nothing between them. Ids are their decimal
// digits (their number texts).

#include <optional>
#include <string>
#include <string_view>

namespace kestrix::service {

inline constexpr std::string_view URL_GC_USER = "/userprofile-service/socialProfile";
// The profile on the key route, whose host does not serve the social profile.
inline constexpr std::string_view URL_GC_PROFILE_SETTINGS = "/userprofile-service/userprofile/settings";
inline constexpr std::string_view URL_GC_USERSTATS = "/userstats-service/statistics/";
inline constexpr std::string_view URL_GC_LIST = "/activitylist-service/activities/search/activities?";
inline constexpr std::string_view URL_GC_ACTIVITY = "/activity-service/activity/";
inline constexpr std::string_view URL_GC_DEVICE = "/device-service/deviceservice/app-info/";
inline constexpr std::string_view URL_GC_GEAR = "/gear-service/gear/filterGear?activityId=";
inline constexpr std::string_view URL_GC_ACT_PROPS =
    "/modern/main/js/properties/activity_types/activity_types.properties";
inline constexpr std::string_view URL_GC_EVT_PROPS =
    "/modern/main/js/properties/event_types/event_types.properties";
inline constexpr std::string_view URL_GC_GPX_ACTIVITY = "/download-service/export/gpx/activity/";
inline constexpr std::string_view URL_GC_TCX_ACTIVITY = "/download-service/export/tcx/activity/";
inline constexpr std::string_view URL_GC_ORIGINAL_ACTIVITY = "/download-service/files/activity/";

// GARMIN_BASE_URL, the service's base address (a setting). Data requests go
// below it on the password route and below the Personal API host on the key
// route; the properties texts always come from it.
const std::string& garmin_base_url();

std::string url_user();
// The display name goes in percent-encoded as one path segment, so that no
// name can change which endpoint is asked.
std::string url_userstats(std::string_view display_name);
std::string url_list(long long start, long long limit);
// A list page of the activities that started in a range of local dates
// ("YYYY-MM-DD", both inclusive, either may be absent): "startDate" and
// "endDate" follow "start" and "limit". The dates are percent-encoded, so no
// text can add to the query.
std::string url_list(long long start, long long limit, const std::optional<std::string>& start_date,
                     const std::optional<std::string>& end_date);
std::string url_activity(std::string_view activity_id);
std::string url_zones(std::string_view activity_id);
std::string url_samples(std::string_view activity_id);
std::string url_device(std::string_view installation_id);
std::string url_gear(std::string_view activity_id);
std::string url_activity_types();
std::string url_event_types();
std::string url_profile_settings();
std::string url_gpx(std::string_view activity_id);
std::string url_tcx(std::string_view activity_id);
std::string url_original(std::string_view activity_id);

// Percent-encodes everything but the unreserved characters A-Z a-z 0-9 - . _ ~
std::string percent_encoded(std::string_view text);

}  // namespace kestrix::service
