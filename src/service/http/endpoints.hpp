#pragma once
// The service's endpoints. A URL is the route's data host, the constant's
// path and its completion, joined with nothing between them. Ids are their
// decimal digits (their number texts).

#include <optional>
#include <string>
#include <string_view>

#include "service/http/settings.hpp"
#include "util/args.hpp"

namespace kestrix::service {

// The two routes into the service: signing in with a password, or a Personal
// API key exchanged for a token. They differ in the host of the requests for
// data (and in the headers each request carries, access/route.hpp).
enum class Route { password, key };

// Where data requests go: GARMIN_BASE_URL on the password route, the Personal
// API host on the key route.
const std::string& data_base_url(Route route, const Settings& settings);

// The run's route as the driver set it in the argument record.
inline Route route_of(const Args& args) {
    return args.key_route ? Route::key : Route::password;
}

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
// route; the properties texts always come from it. The endpoints that both
// routes ask take the run's route; the profile settings exist on the key
// route only, the rest on the password route only.
const std::string& garmin_base_url();

std::string url_user();
// The display name goes in percent-encoded as one path segment, so that no
// name can change which endpoint is asked.
std::string url_userstats(std::string_view display_name);
std::string url_list(long long start, long long limit, Route route = Route::password);
// A list page of the activities that started in a range of local dates
// ("YYYY-MM-DD", both inclusive, either may be absent): "startDate" and
// "endDate" follow "start" and "limit". The dates are percent-encoded, so no
// text can add to the query.
std::string url_list(long long start, long long limit, const std::optional<std::string>& start_date,
                     const std::optional<std::string>& end_date, Route route = Route::password);
std::string url_activity(std::string_view activity_id, Route route = Route::password);
std::string url_zones(std::string_view activity_id);
std::string url_samples(std::string_view activity_id, Route route = Route::password);
std::string url_device(std::string_view installation_id);
std::string url_gear(std::string_view activity_id, Route route = Route::password);
std::string url_activity_types();
std::string url_event_types();
std::string url_profile_settings();
std::string url_gpx(std::string_view activity_id);
std::string url_tcx(std::string_view activity_id);
std::string url_original(std::string_view activity_id, Route route = Route::password);

// Percent-encodes everything but the unreserved characters A-Z a-z 0-9 - . _ ~
std::string percent_encoded(std::string_view text);

}  // namespace kestrix::service
