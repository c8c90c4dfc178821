#include <gtest/gtest.h>

#include <vector>

#include "service/http/headers.hpp"

namespace kestrix::service {
namespace {

// Length counts: a trailing blank or an extra letter makes a different name.
TEST(SameHeaderName, IgnoresCaseOnly) {
    struct Case {
        std::string_view a;
        std::string_view b;
        bool same;
    };
    const std::vector<Case> cases = {
        {"Set-Cookie", "set-cookie", true},
        {"RETRY-AFTER", "Retry-After", true},
        {"", "", true},
        {"Cookie", "Cookies", false},
        {"Cookie", "Set-Cookie", false},
        {"Cookie ", "Cookie", false},
    };
    for (const auto& c : cases) EXPECT_EQ(same_header_name(c.a, c.b), c.same) << c.a << " ~ " << c.b;
}

TEST(HeaderValue, TheFirstOfThatNameOrNothing) {
    const Headers headers = {{"Content-Type", "text/plain"}, {"retry-after", "30"}, {"Retry-After", "60"}};
    // The first match wins even though a later entry has the exact spelling, hence "30" and not
    // "60".
    EXPECT_EQ(header_value(headers, "Retry-After"), "30");
    EXPECT_EQ(header_value(headers, "content-type"), "text/plain");
    EXPECT_EQ(header_value(headers, "Location"), "");
}

TEST(BasicAuthorization, Base64OfUserColonPasswordWithPadding) {
    struct Case {
        std::string_view user;
        std::string_view password;
        std::string line;
    };
    const std::vector<Case> cases = {
        {"Aladdin", "open sesame", "Authorization: Basic QWxhZGRpbjpvcGVuIHNlc2FtZQ=="},
        {"GCM_ANDROID_DARK", "", "Authorization: Basic R0NNX0FORFJPSURfREFSSzo="},
        {"ab", "", "Authorization: Basic YWI6"},
        {"", "", "Authorization: Basic Og=="},
        {"\xff\xfe", "\x80", "Authorization: Basic //46gA=="},
    };
    for (const auto& c : cases) EXPECT_EQ(basic_authorization(c.user, c.password), c.line) << c.user;
}

}  // namespace
}  // namespace kestrix::service
