#include "service/http/endpoints.hpp"

#include <fmt/format.h>

#include "service/http/settings.hpp"

namespace kestrix::service {

namespace {

// A data request's URL, below the host of the route.
std::string join(Route route, std::string_view path, std::string_view completion = "") {
    std::string url = data_base_url(route, settings());
    url.append(path);
    url.append(completion);
    return url;
}

// The web site's own files, which only GARMIN_BASE_URL serves.
std::string join_web(std::string_view path) {
    std::string url = garmin_base_url();
    url.append(path);
    return url;
}

bool unreserved(unsigned char c) {
    return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '-' ||
           c == '.' || c == '_' || c == '~';
}

}  // namespace

const std::string& data_base_url(Route route, const Settings& settings) {
    return route == Route::key ? settings.personal_url : settings.base_url;
}

const std::string& garmin_base_url() {
    return settings().base_url;
}

std::string percent_encoded(std::string_view text) {
    std::string out;
    out.reserve(text.size());
    for (const char c : text) {
        const auto byte = static_cast<unsigned char>(c);
        if (unreserved(byte)) {
            out.push_back(c);
        } else {
            out += fmt::format("%{:02X}", byte);
        }
    }
    return out;
}

std::string url_user() {
    return join(Route::password, URL_GC_USER);
}
std::string url_userstats(std::string_view display_name) {
    return join(Route::password, URL_GC_USERSTATS, percent_encoded(display_name));
}
std::string url_list(long long start, long long limit, Route route) {
    return join(route, URL_GC_LIST, fmt::format("start={}&limit={}", start, limit));
}
std::string url_list(long long start, long long limit, const std::optional<std::string>& start_date,
                     const std::optional<std::string>& end_date, Route route) {
    std::string url = url_list(start, limit, route);
    if (start_date) url += "&startDate=" + percent_encoded(*start_date);
    if (end_date) url += "&endDate=" + percent_encoded(*end_date);
    return url;
}
std::string url_activity(std::string_view activity_id, Route route) {
    return join(route, URL_GC_ACTIVITY, activity_id);
}
std::string url_zones(std::string_view activity_id) {
    return join(Route::password, URL_GC_ACTIVITY, std::string(activity_id) + "/hrTimeInZones");
}
std::string url_samples(std::string_view activity_id, Route route) {
    return join(route, URL_GC_ACTIVITY, std::string(activity_id) + "/details");
}
std::string url_device(std::string_view installation_id) {
    return join(Route::password, URL_GC_DEVICE, installation_id);
}
std::string url_gear(std::string_view activity_id, Route route) {
    return join(route, URL_GC_GEAR, activity_id);
}
std::string url_activity_types() {
    return join_web(URL_GC_ACT_PROPS);
}
std::string url_event_types() {
    return join_web(URL_GC_EVT_PROPS);
}
std::string url_profile_settings() {
    return join(Route::key, URL_GC_PROFILE_SETTINGS);
}
std::string url_gpx(std::string_view activity_id) {
    return join(Route::password, URL_GC_GPX_ACTIVITY, std::string(activity_id) + "?full=true");
}
std::string url_tcx(std::string_view activity_id) {
    return join(Route::password, URL_GC_TCX_ACTIVITY, std::string(activity_id) + "?full=true");
}
std::string url_original(std::string_view activity_id, Route route) {
    return join(route, URL_GC_ORIGINAL_ACTIVITY, activity_id);
}

}  // namespace kestrix::service
