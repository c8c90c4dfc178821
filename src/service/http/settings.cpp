#include "service/http/settings.hpp"

#include <string_view>

#include "util/ascii_text.hpp"
#include "util/number_text.hpp"

namespace kestrix::service {

namespace {

std::optional<std::string> non_empty(const Lookup& lookup, const std::string& name) {
    auto value = lookup(name);
    if (value && value->empty()) return std::nullopt;
    return value;
}

constexpr std::string_view HTTPS = "https://";

// An https:// address without trailing slashes, since paths are appended.
std::string https_url(const Lookup& lookup, const std::string& name, const std::string& fallback) {
    std::string url = non_empty(lookup, name).value_or(fallback);
    // The scheme may be in any case, and the bare scheme is refused since it names no host. The
    // fallback passes through the same check.
    if (!util::equal_ignoring_case(std::string_view(url).substr(0, HTTPS.size()), HTTPS) ||
        url.size() == HTTPS.size()) {
        throw ConfigurationError(name + " must be an https:// address, not '" + url + "'");
    }
    while (url.size() > HTTPS.size() && url.back() == '/') url.pop_back();
    return url;
}

// Seconds of 1 or more: 0 would turn the stall limit off, which no run wants.
long stall_seconds(const Lookup& lookup) {
    const auto text = non_empty(lookup, "KESTRIX_STALL_SECONDS");
    if (!text) return DEFAULT_STALL_SECONDS;
    const auto seconds = util::parse_whole_number(*text);
    if (!seconds || *seconds < 1) {
        throw ConfigurationError(
            "KESTRIX_STALL_SECONDS must be a whole number of seconds of 1 or more, not '" + *text + "'");
    }
    return static_cast<long>(*seconds);
}

}  // namespace

Settings settings_from(const Lookup& lookup) {
    Settings s;
    s.domain = non_empty(lookup, "KESTRIX_DOMAIN").value_or("garmin.com");
    s.base_url = https_url(lookup, "KESTRIX_BASE_URL", "https://connect." + s.domain);
    s.di_backend = non_empty(lookup, "KESTRIX_DI_BACKEND").value_or("connectapi." + s.domain);
    s.sso_url = https_url(lookup, "KESTRIX_SSO_URL", "https://sso." + s.domain);
    s.diauth_url = https_url(lookup, "KESTRIX_DIAUTH_URL", "https://diauth." + s.domain);
    s.personal_url = https_url(lookup, "KESTRIX_PERSONAL_URL", "https://personal.connectapi." + s.domain);
    s.ca_file = non_empty(lookup, "SSL_CERT_FILE").value_or(non_empty(lookup, "CURL_CA_BUNDLE").value_or(""));
    s.client_ids = {"GARMIN_CONNECT_MOBILE_ANDROID_DI_2025Q2", "GARMIN_CONNECT_MOBILE_ANDROID_DI_2024Q4",
                    "GARMIN_CONNECT_MOBILE_ANDROID_DI", "GARMIN_CONNECT_MOBILE_IOS_DI"};
    s.stall_seconds = stall_seconds(lookup);
    return s;
}

const Settings& settings() {
    // Later changes to the environment are not seen. If settings_from throws, nothing is stored
    // and the next call tries again.
    static const Settings loaded = settings_from(util::environment_value);
    return loaded;
}

}  // namespace kestrix::service
