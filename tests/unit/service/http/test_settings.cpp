#include <gtest/gtest.h>

#include <map>

#include "service/http/settings.hpp"

namespace kestrix::service {
namespace {

// The lambda copies the map, so the lookup stays valid after this function returns. An unknown
// name gives nullopt, while an empty value is passed on as an empty string, which lets the tests
// tell the two apart.
Lookup from(std::map<std::string, std::string> variables) {
    return [variables](const std::string& name) -> std::optional<std::string> {
        const auto found = variables.find(name);
        if (found == variables.end()) return std::nullopt;
        return found->second;
    };
}

TEST(Settings, DefaultsFollowTheDomain) {
    const Settings s = settings_from(from({}));
    EXPECT_EQ(s.domain, "garmin.com");
    EXPECT_EQ(s.base_url, "https://connect.garmin.com");
    EXPECT_EQ(s.di_backend, "connectapi.garmin.com");
    EXPECT_EQ(s.sso_url, "https://sso.garmin.com");
    EXPECT_EQ(s.diauth_url, "https://diauth.garmin.com");
    EXPECT_EQ(s.ca_file, "");
    // The order of the client ids matters, so both ends of the list are pinned.
    EXPECT_EQ(s.client_ids.front(), "GARMIN_CONNECT_MOBILE_ANDROID_DI_2025Q2");
    EXPECT_EQ(s.client_ids.back(), "GARMIN_CONNECT_MOBILE_IOS_DI");

    const Settings china = settings_from(from({{"KESTRIX_DOMAIN", "garmin.cn"}}));
    EXPECT_EQ(china.base_url, "https://connect.garmin.cn");
    EXPECT_EQ(china.di_backend, "connectapi.garmin.cn");
    EXPECT_EQ(china.sso_url, "https://sso.garmin.cn");
    EXPECT_EQ(china.diauth_url, "https://diauth.garmin.cn");
}

TEST(Settings, PersonalApiHostFollowsTheDomainAndMayBeSet) {
    EXPECT_EQ(settings_from(from({})).personal_url, "https://personal.connectapi.garmin.com");
    EXPECT_EQ(settings_from(from({{"KESTRIX_DOMAIN", "garmin.cn"}})).personal_url,
              "https://personal.connectapi.garmin.cn");
    // Both trailing slashes go, not just one, so that a path can be appended without doubling
    // them.
    EXPECT_EQ(settings_from(from({{"KESTRIX_PERSONAL_URL", "https://127.0.0.1:8444//"}})).personal_url,
              "https://127.0.0.1:8444");
    EXPECT_THROW(settings_from(from({{"KESTRIX_PERSONAL_URL", "http://127.0.0.1:8444"}})),
                 ConfigurationError);
}

TEST(Settings, VariablesOverrideAndTrailingSlashesGo) {
    const Settings s = settings_from(from({{"KESTRIX_BASE_URL", "https://127.0.0.1:8443/"},
                                           {"KESTRIX_SSO_URL", "HTTPS://127.0.0.1:1"},
                                           {"KESTRIX_DIAUTH_URL", ""},
                                           {"KESTRIX_DI_BACKEND", "api.test"},
                                           {"CURL_CA_BUNDLE", "/b.pem"}}));
    EXPECT_EQ(s.base_url, "https://127.0.0.1:8443");
    // The scheme is recognised in any case, and its spelling is kept.
    EXPECT_EQ(s.sso_url, "HTTPS://127.0.0.1:1");
    EXPECT_EQ(s.diauth_url, "https://diauth.garmin.com");  // empty counts as not set
    // This one is a bare host name and so is not held to the https rule.
    EXPECT_EQ(s.di_backend, "api.test");
    EXPECT_EQ(s.ca_file, "/b.pem");
    // With both variables set, SSL_CERT_FILE wins; CURL_CA_BUNDLE counts only without it.
    EXPECT_EQ(settings_from(from({{"SSL_CERT_FILE", "/a.pem"}, {"CURL_CA_BUNDLE", "/b.pem"}})).ca_file,
              "/a.pem");
}

TEST(Settings, OnlyHttpsAddressesAreAccepted) {
    for (const std::string bad : {"http://connect.garmin.com", "connect.garmin.com", "ftp://x", "https://"}) {
        EXPECT_THROW(settings_from(from({{"KESTRIX_BASE_URL", bad}})), ConfigurationError) << bad;
        EXPECT_THROW(settings_from(from({{"KESTRIX_SSO_URL", bad}})), ConfigurationError) << bad;
        EXPECT_THROW(settings_from(from({{"KESTRIX_DIAUTH_URL", bad}})), ConfigurationError) << bad;
    }
    EXPECT_THROW(settings_from(from({{"KESTRIX_DOMAIN", "evil.com/x?"}, {"KESTRIX_BASE_URL", "http://a"}})),
                 ConfigurationError);
}

TEST(Settings, StallSecondsAreAWholeNumberOfOneOrMore) {
    EXPECT_EQ(settings_from(from({})).stall_seconds, 60);
    EXPECT_EQ(settings_from(from({{"KESTRIX_STALL_SECONDS", ""}})).stall_seconds, 60);  // empty: not set
    for (const auto& [given, seconds] : std::map<std::string, long>{{"1", 1}, {"2", 2}, {"+300", 300}}) {
        EXPECT_EQ(settings_from(from({{"KESTRIX_STALL_SECONDS", given}})).stall_seconds, seconds) << given;
    }
    for (const std::string bad : {"0", "-5", "2.5", " 2", "2s", "x"}) {
        EXPECT_THROW(settings_from(from({{"KESTRIX_STALL_SECONDS", bad}})), ConfigurationError) << bad;
    }
}

}  // namespace
}  // namespace kestrix::service
