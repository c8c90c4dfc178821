// A FIT file of more records than the conversion holds is made by passes over
// its bytes, in pieces: the same text as made from its records in memory.

#include <gtest/gtest.h>

#include <algorithm>
#include <string>

#include "../fit/fit_encoder.hpp"
#include "../fit/fit_samples.hpp"
#include "fit/heart_rate_merge.hpp"
#include "fit/reader.hpp"
#include "tracks/fit_conversion.hpp"
#include "tracks/fit_track.hpp"
#include "tracks/gpx_from_fit.hpp"
#include "tracks/tcx_from_fit.hpp"

namespace kestrix::tracks {
namespace {

using namespace testing_support;  // NOLINT(google-build-using-namespace)

const Json SUMMARY = Json::parse(R"({"activityName": "Long", "startTimeGMT": "2026-06-11 09:30:00",
    "activityType": {"typeKey": "running", "parentTypeId": 17}})");

// Records past what is held; some without distance (derived speeds), some
// without heart rate (merged from a strap); 70,000 records at one time on a
// lap boundary, more than the lap writer's window, so that the next lap
// reads them again; laps without heart rates (taken from their records).
// `shuffled` puts the records out of time order.
std::string long_file(bool shuffled) {
    const std::size_t count = RecordCount::MEMORY_RECORDS + 90000;
    FitEncoder fit;
    fit.define(0, 20, {{253, 4, UINT32}, {0, 4, SINT32}, {1, 4, SINT32}, {5, 4, UINT32}, {3, 1, UINT8}});
    for (std::size_t n = 0; n < count; ++n) {
        const std::size_t i = shuffled ? (n * 7919) % count : n;
        const auto at = static_cast<std::int64_t>(i);
        const std::int64_t t = at < 100000 ? at : at < 170000 ? 100000 : at - 70000;
        fit.message(0, {SAMPLE_START + t, 491094191 + static_cast<std::int64_t>(i % 1000),
                        -101580000 + static_cast<std::int64_t>(i % 777), i % 5 == 0 ? 0xFFFFFFFFLL : 100 * t,
                        i % 4 == 0 ? 0xFF : static_cast<std::int64_t>(90 + i % 90)});
    }
    fit.define(1, 19, {{2, 4, UINT32}, {8, 4, UINT32}, {15, 1, UINT8}});
    for (const std::int64_t start : {0, 50000, 100000, 100001, 250000})
        fit.message(1, {SAMPLE_START + start, 1000, 0xFF});
    FitEncoder strap;
    strap.define(0, 132, {{253, 4, UINT32}, {9, 4, UINT32}, {6, 1, UINT8}});
    strap.message(0, {SAMPLE_START, 0, 100});
    strap.define(1, 132, {{9, 4, UINT32}, {6, 1, UINT8}});
    for (std::int64_t k = 1; k < 20000; ++k) strap.message(1, {1024 * 3 * k, 100 + k % 50});
    return fit.file() + strap.file();
}

// Laps that go back over the records: any window gives the same text.
TEST(StreamedConversion, TheLapWritersWindowChangesNothing) {
    FitEncoder fit;
    fit.define(0, 20, {{253, 4, UINT32}, {5, 4, UINT32}, {3, 1, UINT8}});
    for (std::int64_t i = 0; i < 300; ++i) fit.message(0, {SAMPLE_START + i / 4, 100 * i, 100 + i % 60});
    fit.define(1, 19, {{2, 4, UINT32}, {8, 4, UINT32}});
    for (const std::int64_t start : {0, 10, 10, 30, 20, 40, 5, 60, 60, 60, 74})
        fit.message(1, {SAMPLE_START + start, 1000});
    const fit::Reading reading = fit::read_fit(fit.file());
    const TrackFacts facts = track_facts(SUMMARY);
    const auto made = [&](std::size_t window) {
        std::string text;
        write_tcx(
            TrackSource(reading.activity, facts.start), facts, [&](std::string_view piece) { text += piece; },
            window);
        return text;
    };
    const std::string whole = made(300);
    EXPECT_GT(std::count(whole.begin(), whole.end(), '\n'), 3000);
    for (const std::size_t window : {1U, 2U, 3U, 7U, 40U, 299U}) EXPECT_EQ(made(window), whole) << window;
}

TEST(StreamedConversion, GivesTheTextMadeFromTheRecordsInMemory) {
    for (const bool shuffled : {false, true}) {
        const std::string fit = long_file(shuffled);
        fit::Reading reading = fit::read_fit(fit);
        ASSERT_EQ(reading.outcome, fit::Outcome::complete) << reading.reason;
        ASSERT_GT(reading.activity.records.size(), RecordCount::MEMORY_RECORDS);
        fit::merge_heart_rates(reading.activity);
        const TrackFacts facts = track_facts(SUMMARY);
        const std::string gpx = gpx_from_fit(reading.activity, facts);
        // With a window of every record the lap writer never needs another pass.
        std::string tcx;
        write_tcx(
            TrackSource(reading.activity, facts.start), facts, [&](std::string_view piece) { tcx += piece; },
            reading.activity.records.size());
        // Compared whole, not shown: each is tens of megabytes.
        EXPECT_TRUE(file_from_original(fit, "gpx", SUMMARY, "1").content == gpx) << shuffled;
        EXPECT_TRUE(file_from_original(fit, "tcx", SUMMARY, "1").content == tcx) << shuffled;
        EXPECT_NE(tcx.find("<AverageHeartRateBpm>"), std::string::npos);
    }
}

}  // namespace
}  // namespace kestrix::tracks
