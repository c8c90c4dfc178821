#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "service/http/redirect.hpp"

namespace kestrix::service {
namespace {

TEST(IsFollowedRedirect, OnlyTheStatusesThatMayTurnIntoAGet) {
    for (const long status : {301L, 302L, 303L, 307L}) EXPECT_TRUE(is_followed_redirect(status)) << status;
    // 308 keeps the method and body by definition; 304 and 300 name no new place.
    for (const long status : {200L, 204L, 300L, 304L, 305L, 306L, 308L, 309L, 401L}) {
        EXPECT_FALSE(is_followed_redirect(status)) << status;
    }
}

TEST(OriginOfUrl, SchemeHostAndPortAlwaysSpelledTheSameWay) {
    struct Case {
        std::string url;
        std::string origin;
    };
    const std::vector<Case> cases = {
        {"https://connect.garmin.com/modern/x?y=1", "https://connect.garmin.com:443"},
        {"https://Connect.GARMIN.com:443/", "https://connect.garmin.com:443"},
        {"HTTPS://127.0.0.1:8443/a#b", "https://127.0.0.1:8443"},
        {"https://localhost:8443", "https://localhost:8443"},
        {"http://connect.garmin.com/", "http://connect.garmin.com:80"},
        {"https://user:secret@example.com:9/", "https://example.com:9"},
        {"no url at all", ""},
        {"", ""},
    };
    for (const auto& c : cases) EXPECT_EQ(origin_of_url(c.url), c.origin) << c.url;
}

TEST(OriginOfUrl, AnotherPortOrHostIsAnotherOrigin) {
    const std::string own = origin_of_url("https://127.0.0.1:8443/path");
    EXPECT_EQ(origin_of_url("https://127.0.0.1:8443/other?q"), own);
    EXPECT_NE(origin_of_url("https://127.0.0.1:8444/path"), own);
    EXPECT_NE(origin_of_url("https://localhost:8443/path"), own);
    EXPECT_NE(origin_of_url("http://127.0.0.1:8443/path"), own);
}

TEST(MayFollow, OnlyToHttps) {
    EXPECT_TRUE(may_follow("https://localhost:1/x"));
    EXPECT_TRUE(may_follow("HTTPS://example.com"));
    EXPECT_FALSE(may_follow("http://example.com/x"));
    EXPECT_FALSE(may_follow("ftp://example.com/x"));
    EXPECT_FALSE(may_follow("file:///etc/passwd"));
    EXPECT_FALSE(may_follow(""));
}

TEST(CarriesSecret, AuthorizationsCookiesTokensAndKeys) {
    struct Case {
        std::string line;
        bool secret;
    };
    const std::vector<Case> cases = {
        {"Authorization: Bearer abc", true},
        {"authorization: Bearer abc", true},
        {"Authorization: Basic Zm9vOg==", true},
        {"Authorization: ApiKey kx-1", true},
        {"Proxy-Authorization: Basic Zm9vOg==", true},
        {"Cookie: SESSION=1", true},
        {"X-Api-Key: kx-1", true},
        {"X-Refresh-Token: r", true},
        {"Authorization:", true},
        {"User-Agent: Mozilla/5.0", false},
        {"nk: NT", false},
        {"di-backend: connectapi.garmin.com", false},
        {"Accept: application/json", false},
        {"Accept-Language: en-US,en;q=0.9", false},
        {"Content-Type: application/json", false},
        {"Origin: https://sso.garmin.com", false},
        // Only the name counts: a value that mentions a token is no secret line.
        {"Cache-Control: no-token-here", false},
    };
    for (const auto& c : cases) EXPECT_EQ(carries_secret(c.line), c.secret) << c.line;
}

}  // namespace
}  // namespace kestrix::service
