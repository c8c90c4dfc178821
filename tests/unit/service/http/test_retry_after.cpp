/*
 * Checks how a wait is read from a refused request. retry_after_seconds reads the header text
 * against a given time, retry_in_seconds reads a JSON body, and hinted_wait tries them in that
 * order. Passing the time in keeps the date cases repeatable.
 */
#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include "service/http/retry_after.hpp"

namespace kestrix::service {
namespace {

using detail::retry_in_seconds;

// Wed, 21 Oct 2015 07:28:00 GMT
constexpr std::time_t NOW = 1445412480;

// No value means that the text gives no usable hint, which differs from 0, a hint to retry at
// once.
struct Case {
    std::string text;
    std::optional<double> seconds;
};

// The limit of a day is inclusive: 86400 is taken and 86401 is not. It holds for dates as well,
// since Thu 07:28:01 lies 86401 seconds after NOW.
TEST(RetryAfterSeconds, WholeSecondsOrAnHttpDateWithinADay) {
    const std::vector<Case> cases = {
        {"120", 120.0},
        {"0", 0.0},
        {" 7 ", 7.0},
        {"86400", 86400.0},
        {"Wed, 21 Oct 2015 07:29:30 GMT", 90.0},
        {"Wednesday, 21-Oct-15 07:28:05 GMT", 5.0},  // the older forms of an HTTP date
        {"Wed Oct 21 07:28:10 2015", 10.0},
        {"Wed, 21 Oct 2015 07:27:00 GMT", 0.0},  // gone by: now
        {"86401", std::nullopt},                 // absurdly long
        {"99999999999999999999999", std::nullopt},
        {"Thu, 22 Oct 2015 07:28:01 GMT", std::nullopt},
        {"-5", std::nullopt},
        {"-1:00 pm", std::nullopt},
        {"1.5", std::nullopt},
        {"12abc", std::nullopt},
        {"soon", std::nullopt},
        {"Wed, 99 Foo 2015 77:00:00 GMT", std::nullopt},
        {"", std::nullopt},
    };
    for (const auto& c : cases) EXPECT_EQ(retry_after_seconds(c.text, NOW), c.seconds) << c.text;
}

// Fractions are allowed here, unlike in the header. A number in quotes, a negative one or an
// object inside an array is no hint.
TEST(RetryInSeconds, ANumberMemberOfAJsonObjectWithinADay) {
    const std::vector<Case> cases = {
        {R"({"retryInSeconds": 30})", 30.0},
        {R"({"message": "slow down", "retryInSeconds": 2.5})", 2.5},
        {R"({"retryInSeconds": 0})", 0.0},
        {R"({"retryInSeconds": "30"})", std::nullopt},
        {R"({"retryInSeconds": -1})", std::nullopt},
        {R"({"retryInSeconds": 1e9})", std::nullopt},
        {R"({"retryInSeconds": null})", std::nullopt},
        {R"({"retry": 30})", std::nullopt},
        {R"([{"retryInSeconds": 30}])", std::nullopt},
        {"<html>Too Many Requests</html>", std::nullopt},
        {"", std::nullopt},
    };
    for (const auto& c : cases) EXPECT_EQ(retry_in_seconds(c.text), c.seconds) << c.text;
}

// A header that cannot be read does not block the body: "later" falls through to 30. With "-3" and
// an empty object neither source helps.
TEST(HintedWait, RetryAfterFirstThenTheBody) {
    const std::string body = R"({"retryInSeconds": 30})";
    EXPECT_EQ(hinted_wait({{"retry-after", "12"}}, body, NOW), 12.0);
    EXPECT_EQ(hinted_wait({{"Retry-After", "later"}}, body, NOW), 30.0);
    EXPECT_EQ(hinted_wait({}, body, NOW), 30.0);
    EXPECT_EQ(hinted_wait({{"Retry-After", "-3"}}, "{}", NOW), std::nullopt);
}

}  // namespace
}  // namespace kestrix::service
