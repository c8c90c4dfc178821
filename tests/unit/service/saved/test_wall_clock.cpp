/*
 * Checks the times that outlast a run: UTC texts, the Retry-After header, and the cool-down notes
 * built on them. The current time is passed in as an argument, so fixed moments take the place of
 * the real clock and the results do not depend on the day. A note is written for one account and
 * domain, found again until its end, and then removed by the very call that asks for it.
 */
#include <gtest/gtest.h>

#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include <unistd.h>

#include "../../csv/log_capture.hpp"
#include "../../temp_folder.hpp"
#include "service/saved/cool_down.hpp"
#include "service/saved/wall_clock.hpp"

namespace kestrix::service {
namespace {

using std::chrono::seconds;

// Dereferences unchecked, so it is only for texts known to be valid.
WallTime at(const char* text) {
    return *from_utc_text(text);
}

TEST(UtcText, RoundTripsAndRefusesAnythingElse) {
    EXPECT_EQ(utc_text(at("2026-12-16T07:05:09Z")), "2026-12-16T07:05:09Z");
    EXPECT_EQ(utc_text(std::chrono::system_clock::from_time_t(0)), "1970-01-01T00:00:00Z");
    // Besides wrong forms this holds times that do not exist: month 13, hour 24, and 29 February
    // in 2026, which is no leap year. A blank at the end is refused as well, not trimmed.
    for (const std::string bad :
         {"", "2026-12-16 07:05:09Z", "2026-12-16T07:05:09", "2026-13-01T00:00:00Z", "2026-02-29T00:00:00Z",
          "2026-12-16T24:00:00Z", "20x6-12-16T07:05:09Z", "2026-12-16T07:05:09Z "}) {
        EXPECT_EQ(from_utc_text(bad), std::nullopt) << bad;
    }
}

TEST(RetryAfter, SecondsOrAnHttpDate) {
    const WallTime now = at("2026-12-16T07:00:00Z");
    struct Case {
        std::string value;
        std::optional<WallTime> expected;
    };
    // An end may lie at most a day ahead: 90000 seconds are 25 hours and give nothing, and so does
    // the date 16 days away. A past date gives now, not an earlier time. Zones other than GMT are
    // converted, so 08:30 CET becomes 07:30 UTC. Signs, fractions and numbers far too long are
    // refused.
    const std::vector<Case> cases = {
        {"300", now + seconds(300)},
        {" 60 ", now + seconds(60)},
        {"0", now},
        {"Wed, 16 Dec 2026 08:30:00 GMT", at("2026-12-16T08:30:00Z")},
        {"Wed, 16 Dec 2026 23:59:59 GMT", at("2026-12-16T23:59:59Z")},
        {"Wed, 16 Dec 2026 06:00:00 GMT", now},           // a moment gone by
        {"Thu, 01 Jan 2027 00:00:00 GMT", std::nullopt},  // more than a day away: no advice
        {"90000", std::nullopt},
        {"", std::nullopt},
        {"-5", std::nullopt},
        {"1.5", std::nullopt},
        {"soon", std::nullopt},
        {"Wed, 16 Foo 2026 08:30:00 GMT", std::nullopt},
        {"Wed, 16 Dec 2026 08:30:00 CET", at("2026-12-16T07:30:00Z")},  // its zone is read
        {"12345678901234", std::nullopt},
    };
    for (const auto& c : cases) EXPECT_EQ(retry_after_end(c.value, now), c.expected) << c.value;
}

TEST(CoolDown, LastsWhatTheServiceAsksElseAnHour) {
    const WallTime now = at("2026-12-16T07:00:00Z");
    EXPECT_EQ(cool_down_end("300", now), now + seconds(300));
    EXPECT_EQ(cool_down_end("Wed, 16 Dec 2026 10:00:00 GMT", now), at("2026-12-16T10:00:00Z"));
    EXPECT_EQ(cool_down_end("", now), now + std::chrono::hours(1));
    EXPECT_EQ(cool_down_end("garbage", now), now + std::chrono::hours(1));
    // A readable value, but one that ends now and would mean no pause at all. The hour applies
    // here as it does for text that cannot be read.
    EXPECT_EQ(cool_down_end("0", now), now + std::chrono::hours(1));
    EXPECT_EQ(cool_down_end("Wed, 16 Dec 2026 06:00:00 GMT", now), now + std::chrono::hours(1));  // past
    EXPECT_EQ(cool_down_name("garmin.com", "ann@example.com"), "cool-down_garmin.com_ann@example.com.json");
}

TEST(CoolDown, ANoteHoldsUntilItsTimeThenGoes) {
    namespace fs = std::filesystem;
    const testing_support::TempFolder temp("cool-down");
    const fs::path dir = temp.path() / "state";  // made by the first note
    const StateFolder state(dir.string());
    const WallTime now = at("2026-12-16T07:00:00Z");
    const std::string name = cool_down_name("garmin.com", "ann");

    EXPECT_EQ(cool_down_until(state, "garmin.com", "ann", now), std::nullopt);
    note_cool_down(state, "garmin.com", "ann", now + seconds(300));
    EXPECT_EQ(cool_down_until(state, "garmin.com", "ann", now), now + seconds(300));
    EXPECT_EQ(cool_down_until(state, "garmin.com", "bob", now), std::nullopt);  // per account
    EXPECT_EQ(cool_down_until(state, "garmin.cn", "ann", now), std::nullopt);   // and domain
    // The end itself no longer belongs to the cool-down: at exactly 300 seconds the account is
    // free again.
    EXPECT_EQ(cool_down_until(state, "garmin.com", "ann", now + seconds(300)), std::nullopt);
    EXPECT_FALSE(fs::exists(dir / name));  // a note whose time has passed is removed

    // Broken JSON, a note that names another user, and an end that is no time. The second would
    // block until 2999 if the user name inside were not compared with the one asked for.
    for (const std::string bad : {"{", "{\"user_name\": \"bob\", \"until\": \"2999-01-01T00:00:00Z\"}",
                                  "{\"user_name\": \"ann\", \"until\": \"later\"}"}) {
        // The round before has moved its note away, so the name is free. Its .unusable file is
        // still there, and moving the next note aside has to cope with that.
        state.write(name, bad);
        const csv::testing_log::LogCapture log;
        EXPECT_EQ(cool_down_until(state, "garmin.com", "ann", now), std::nullopt) << bad;
        EXPECT_NE(log.lines().find("is not used: it is no sign-in cool-down note; it is moved aside"),
                  std::string::npos)
            << bad;
        EXPECT_TRUE(fs::exists(dir / (name + ".unusable"))) << bad;
    }
}

}  // namespace
}  // namespace kestrix::service
