#include "local/identify.hpp"

#include <gtest/gtest.h>

#include "fit/reader.hpp"
#include "local/time_text.hpp"
#include "local_samples.hpp"

namespace kestrix::local {
namespace {

using testing_support::activity_fit;
using testing_support::fit_file;
using testing_support::gpx_file;
using testing_support::SOME_START;
using testing_support::tcx_file;
using Outcome = Identity::Outcome;

struct Case {
    const char* name;
    Kind kind;
    std::string bytes;
    Outcome outcome;
    std::int64_t start;
    std::optional<std::int64_t> length;
    std::vector<std::int64_t> session_starts;
};

// An activity file without sessions whose records have the times given.
std::string fit_of_record_times(const std::vector<std::int64_t>& times) {
    testing_support::FitEncoder fit;
    fit.define(0, 0, {{0, 1, testing_support::ENUM}});
    fit.message(0, {4});
    fit.define(1, 20, {{253, 4, testing_support::UINT32}});
    for (const std::int64_t time : times) fit.message(1, {time - testing_support::FIT_EPOCH});
    return fit.file();
}

TEST(Identify, TellsActivityFilesTheirStartsAndLengths) {
    const std::int64_t t = SOME_START;
    const std::string fit = activity_fit(t, 3600);
    const Case cases[] = {
        {"one session", Kind::fit, fit, Outcome::activity, t, 3600, {t}},
        {"multisport: the first session's start, the sessions' sum",
         Kind::fit,
         fit_file(4, {{t + 30, 1800}, {t + 1830, 120}, {t + 1950, 3000}}, t, t),
         Outcome::activity,
         t + 30,
         4920,
         {t + 30, t + 1830, t + 1950}},
        {"no session: time_created, the records' span",
         Kind::fit,
         fit_file(4, {}, t + 5, t + 9, 11),
         Outcome::activity,
         t + 5,
         10,
         {}},
        {"no session and no time_created: the first record",
         Kind::fit,
         fit_file(4, {}, 0, t + 9, 3),
         Outcome::activity,
         t + 9,
         2,
         {}},
        {"a session before the first date counts from power-on",
         Kind::fit,
         fit_file(4, {{testing_support::FIT_EPOCH + 1000, 60}}, t, t),
         Outcome::activity,
         t,
         60,
         {}},
        {"no session: the first record to the last",
         Kind::fit,
         fit_of_record_times({t, t + 50, t + 40}),
         Outcome::activity,
         t,
         40,
         {}},
        {"records whose clock was set back: no length",
         Kind::fit,
         fit_of_record_times({t + 100, t + 150, t + 50}),
         Outcome::activity,
         t + 100,
         {},
         {}},
        {"monitoring (type 32)", Kind::fit, fit_file(32, {}, t, t), Outcome::not_activity, 0, {}, {}},
        {"settings (type 2)", Kind::fit, fit_file(2, {}, t), Outcome::not_activity, 0, {}, {}},
        {"an activity without any time", Kind::fit, fit_file(4, {}), Outcome::not_activity, 0, {}, {}},
        {"no FIT file", Kind::fit, "PK\x03\x04 not a FIT file", Outcome::unreadable, 0, {}, {}},
        {"cut short inside its session: time_created, the records' span",
         Kind::fit,
         fit.substr(0, fit.size() - 14),
         Outcome::activity,
         t,
         2,
         {}},
        {"GPX: first and last point",
         Kind::gpx,
         gpx_file({t, t + 10, t + 1200}),
         Outcome::activity,
         t,
         1200,
         {}},
        {"GPX without times",
         Kind::gpx,
         "<gpx><trk><trkseg><trkpt lat=\"1\" lon=\"2\"/></trkseg></trk></gpx>",
         Outcome::not_activity,
         0,
         {},
         {}},
        {"GPX of no XML", Kind::gpx, std::string(100, '\0'), Outcome::unreadable, 0, {}, {}},
        {"TCX: first and last Trackpoint",
         Kind::tcx,
         tcx_file({t + 7, t + 67}),
         Outcome::activity,
         t + 7,
         60,
         {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const Identity identity = identify(c.kind, c.bytes);
        EXPECT_EQ(identity.outcome, c.outcome) << identity.reason;
        if (c.outcome != Outcome::activity) continue;
        EXPECT_EQ(identity.start, c.start);
        EXPECT_EQ(identity.length, c.length);
        EXPECT_EQ(identity.session_starts, c.session_starts);
    }
}

TEST(Identify, RefusesAFitFileOfMoreSessionsThanTheCap) {
    std::vector<testing_support::SessionSpec> sessions(fit::MAX_SESSIONS + 1, {SOME_START, 1});
    const Identity identity = identify(Kind::fit, fit_file(4, sessions, SOME_START));
    EXPECT_EQ(identity.outcome, Outcome::unreadable);
    EXPECT_EQ(identity.reason, "more than 10000 sessions");
    sessions.pop_back();
    EXPECT_EQ(identify(Kind::fit, fit_file(4, sessions, SOME_START)).session_starts.size(),
              fit::MAX_SESSIONS);
}

TEST(UtcSeconds, ReadsTheTimesOfTracksAndOfTheList) {
    const std::pair<const char*, std::optional<std::int64_t>> cases[] = {
        {"2026-06-11T09:30:00Z", SOME_START},
        {"2026-06-11T09:30:00.123Z", SOME_START},
        {"2026-06-11 09:30:00", SOME_START},
        {"  2026-06-11T09:30:00Z\n", SOME_START},
        {"2026-06-11T11:30:00+02:00", SOME_START},
        {"2026-06-11T04:00:00-0530", SOME_START},
        {"1970-01-01T00:00:00Z", 0},
        {"2024-02-29T00:00:00Z", 1709164800},
        {"2026-02-29T00:00:00Z", std::nullopt},
        {"2026-06-11T24:00:00Z", std::nullopt},
        {"2026-06-11", std::nullopt},
        {"2026-06-11T09:30:00Zjunk", std::nullopt},
        {"2026-06-11T09:30:00.Z", std::nullopt},
        {"", std::nullopt},
    };
    for (const auto& [text, seconds] : cases) EXPECT_EQ(utc_seconds(text), seconds) << text;
}

}  // namespace
}  // namespace kestrix::local
