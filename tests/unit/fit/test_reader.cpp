#include <gtest/gtest.h>

#include <string>

#include "fit/heart_rate_merge.hpp"
#include "fit/reader.hpp"
#include "fit_encoder.hpp"
#include "fit_samples.hpp"

namespace kestrix::fit {
namespace {

using namespace testing_support;  // NOLINT(google-build-using-namespace)

TEST(ReadFit, TheMessagesOfARunInBothByteOrders) {
    for (const bool big_endian : {false, true}) {
        const Reading reading = read_fit(sample_run(big_endian));
        SCOPED_TRACE(big_endian ? "big-endian" : "little-endian");
        ASSERT_EQ(reading.outcome, Outcome::complete) << reading.reason;
        const Activity& a = reading.activity;
        EXPECT_EQ(a.product, 3113);
        EXPECT_EQ(a.serial_number, 3987654321U);
        EXPECT_EQ(a.software_version, 2.5F);
        EXPECT_EQ(a.sport, 1);
        ASSERT_EQ(a.records.size(), 4U);
        const Record& first = a.records[0];
        EXPECT_EQ(first.time, SAMPLE_START);
        EXPECT_TRUE(first.holds(Record::has_position));
        EXPECT_EQ(first.lat, 491094191);
        EXPECT_EQ(first.lon, -101580000);
        EXPECT_EQ(first.altitude, 147.2F);  // 3236 / 5 - 500 as a float
        EXPECT_EQ(first.speed, 4.32F);
        EXPECT_EQ(first.heart_rate, 141);
        EXPECT_TRUE(first.holds(Record::has_cadence));  // a cadence of 0 is a value
        EXPECT_EQ(first.cadence, 0);
        EXPECT_EQ(first.temperature, 30);
        EXPECT_EQ(first.power, 250);
        EXPECT_EQ(a.records[1].distance, 4.32F);
        // Invalid values are left out.
        EXPECT_FALSE(a.records[1].holds(Record::has_power));
        const Record& third = a.records[2];
        EXPECT_FALSE(third.holds(Record::has_position));
        EXPECT_FALSE(third.holds(Record::has_heart_rate));
        EXPECT_FALSE(third.holds(Record::has_temperature));
        EXPECT_TRUE(third.holds(Record::has_altitude));
        ASSERT_EQ(a.laps.size(), 2U);
        EXPECT_EQ(a.laps[0].start_time, SAMPLE_START);
        EXPECT_EQ(a.laps[0].total_timer_time, 2.0);
        EXPECT_EQ(a.laps[0].total_elapsed_time, 2.5);
        EXPECT_EQ(a.laps[0].total_distance, 8.64);  // 864 / 100 as a double
        EXPECT_EQ(a.laps[0].total_calories, 12);
        EXPECT_EQ(a.laps[0].avg_speed, 4.32F);  // the enhanced form
        EXPECT_EQ(a.laps[0].max_speed, 4.33F);
        EXPECT_EQ(a.laps[1].avg_heart_rate, 143);
        EXPECT_EQ(a.laps[1].max_cadence, 87);
        EXPECT_FALSE(a.laps[1].avg_power);
    }
}

TEST(ReadFit, DeveloperFieldsAreSkippedBySize) {
    FitEncoder fit;
    fit.define(0, 20, {{253, 4, UINT32}, {3, 1, UINT8}}, {3, 1});
    fit.message(0, {SAMPLE_START, 120}, std::string("\x01\x02\x03\x04", 4));
    fit.message(0, {SAMPLE_START + 1, 121}, std::string("\xFF\xFF\xFF\xFF", 4));
    const Reading reading = read_fit(fit.file());
    ASSERT_EQ(reading.outcome, Outcome::complete) << reading.reason;
    ASSERT_EQ(reading.activity.records.size(), 2U);
    EXPECT_EQ(reading.activity.records[1].time, SAMPLE_START + 1);
    EXPECT_EQ(reading.activity.records[1].heart_rate, 121);
}

TEST(ReadFit, CompressedTimestampHeadersCountFromTheLastTimeAndRollOver) {
    FitEncoder fit;
    const std::int64_t base = (SAMPLE_START & ~0x1FLL) + 0x1C;  // low five bits 28
    fit.define(0, 20, {{253, 4, UINT32}, {3, 1, UINT8}});
    fit.message(0, {base, 100});
    fit.define(1, 20, {{3, 1, UINT8}});
    fit.compressed(1, 0x1E, {101});  // 28 -> 30
    fit.compressed(1, 0x02, {102});  // 30 -> 2 of the next 32
    fit.compressed(1, 0x02, {103});  // the same second again
    const Reading reading = read_fit(fit.file());
    ASSERT_EQ(reading.outcome, Outcome::complete) << reading.reason;
    const auto& records = reading.activity.records;
    ASSERT_EQ(records.size(), 4U);
    EXPECT_EQ(records[1].time, base + 2);
    EXPECT_EQ(records[2].time, base + 6);
    EXPECT_EQ(records[3].time, base + 6);
    EXPECT_EQ(records[3].heart_rate, 103);
}

TEST(ReadFit, CompressedSpeedDistanceAccumulatesItsDistance) {
    FitEncoder fit;
    fit.define(0, 20, {{253, 4, UINT32}, {8, 3, BYTE}});
    // speed 12 bits (1/100 m/s), distance 12 bits (1/16 m) that roll over at 4096.
    const auto packed = [](unsigned speed, unsigned distance) {
        return std::string{static_cast<char>(speed & 0xFF),
                           static_cast<char>(((speed >> 8) & 0x0F) | ((distance & 0x0F) << 4)),
                           static_cast<char>((distance >> 4) & 0xFF)};
    };
    fit.message(0, {SAMPLE_START, packed(350, 4000)});
    fit.message(0, {SAMPLE_START + 1, packed(351, 60)});  // 4000 -> 4096 + 60
    const Reading reading = read_fit(fit.file());
    const auto& records = reading.activity.records;
    ASSERT_EQ(records.size(), 2U);
    EXPECT_EQ(records[0].speed, 3.5F);
    EXPECT_EQ(records[0].distance, 250.0F);
    EXPECT_EQ(records[1].speed, 3.51F);
    EXPECT_EQ(records[1].distance, 4156.0F / 16);
}

// A pool swim: records without heart rate, and a chained file of the strap's
// hr messages whose event times are packed 12-bit values.
std::string swim() {
    FitEncoder main;
    main.define(0, 20, {{253, 4, UINT32}, {5, 4, UINT32}});
    for (int i = 0; i < 4; ++i) main.message(0, {SAMPLE_START + i, i * 100});
    FitEncoder strap;
    strap.define(0, 132, {{253, 4, UINT32}, {0, 2, UINT16}, {9, 4, UINT32}, {6, 1, UINT8}});
    // 1024 event units a second; the anchor: event 10240 is FIT time SAMPLE_START - 0.5.
    strap.message(0, {SAMPLE_START - 1, 16384, 10240, 100});
    strap.define(1, 132, {{10, 12, BYTE}, {6, 8, UINT8}});
    // Eight events each half a second on: 10752, 11264, ..., 14336 (12-bit values wrap at 4096).
    std::string packed(12, '\0');
    std::string bpm;
    for (unsigned k = 0; k < 8; ++k) {
        const unsigned value = (10240 + 512 * (k + 1)) & 0xFFF;
        const unsigned bit = 12 * k;
        packed[bit / 8] =
            static_cast<char>(static_cast<unsigned char>(packed[bit / 8]) | ((value << (bit % 8)) & 0xFF));
        packed[bit / 8 + 1] =
            static_cast<char>(static_cast<unsigned char>(packed[bit / 8 + 1]) | ((value << (bit % 8)) >> 8));
        bpm += static_cast<char>(110 + 2 * k);
    }
    strap.message(1, {packed, bpm});
    return main.file() + strap.file();
}

TEST(ReadFit, ChainedHeartRateDataIsUnpackedAndMergedOntoTheRecords) {
    Reading reading = read_fit(swim());
    ASSERT_EQ(reading.outcome, Outcome::complete) << reading.reason;
    const auto& beats = reading.activity.beats;
    ASSERT_EQ(beats.size(), 9U);
    EXPECT_DOUBLE_EQ(beats[0].time, SAMPLE_START - 0.5);
    EXPECT_DOUBLE_EQ(beats[8].time, SAMPLE_START + 3.5);  // across two 12-bit roll-overs
    EXPECT_EQ(beats[8].bpm, 124);
    merge_heart_rates(reading.activity);
    const auto& records = reading.activity.records;
    // Record at t: the beats in (t - 1, t]: at t - 0.5 and t.
    EXPECT_EQ(records[0].heart_rate, 105);  // beats 100 (t - 0.5) and 110 (t)
    EXPECT_EQ(records[1].heart_rate, 113);  // 112, 114
    EXPECT_EQ(records[3].heart_rate, 121);  // 120, 122
    EXPECT_TRUE(records[3].holds(Record::has_heart_rate));
}

TEST(ReadFit, DeviceRelativeTimesKeepTheirCorrelation) {
    FitEncoder fit;
    fit.define(0, 162, {{253, 4, UINT32}, {1, 4, UINT32}});
    fit.message(0, {SAMPLE_START, 5000});
    fit.define(1, 20, {{253, 4, UINT32}});
    fit.message(1, {5001});
    const Reading reading = read_fit(fit.file());
    ASSERT_EQ(reading.activity.records.size(), 1U);
    EXPECT_EQ(reading.activity.records[0].time, 5001U);
    EXPECT_EQ(reading.activity.system_time_offset, SAMPLE_START - 5000);
}

TEST(ReadFit, ACutFileKeepsWhatCameBeforeTheCut) {
    const std::string whole = sample_run();
    // Cut inside the laps (they come after the records).
    const Reading cut = read_fit(std::string_view(whole).substr(0, whole.size() - 40));
    EXPECT_EQ(cut.outcome, Outcome::truncated);
    EXPECT_EQ(cut.activity.records.size(), 4U);
    EXPECT_LT(cut.activity.laps.size(), 2U);
    // Every shorter file reads without harm and never holds more; only the
    // checksum may go missing unnoticed.
    for (std::size_t size = 0; size + 2 < whole.size(); ++size) {
        const Reading part = read_fit(std::string_view(whole).substr(0, size));
        EXPECT_NE(part.outcome, Outcome::complete) << size;
        EXPECT_LE(part.activity.records.size(), 4U);
    }
}

TEST(ReadFit, RefusalsAndEndsOfReading) {
    EXPECT_EQ(read_fit("PK\x03\x04 not a FIT file").outcome, Outcome::refused);
    EXPECT_EQ(read_fit("").outcome, Outcome::refused);
    // More than 16 chained parts.
    FitEncoder empty;
    std::string parts;
    for (int i = 0; i < MAX_CHAINED_PARTS; ++i) parts += empty.file();
    EXPECT_EQ(read_fit(parts).outcome, Outcome::complete);
    const Reading many = read_fit(parts + empty.file());
    EXPECT_EQ(many.outcome, Outcome::refused);
    EXPECT_EQ(many.reason, "more than 16 chained FIT files");
    // Larger than the cap.
    std::string large = sample_run();
    large.resize(MAX_FIT_BYTES + 1, '\0');
    EXPECT_EQ(read_fit(large).outcome, Outcome::refused);
    // A definition whose fields run past the file ends the reading there.
    FitEncoder fit;
    fit.define(0, 20, {{253, 4, UINT32}});
    fit.message(0, {SAMPLE_START});
    fit.define(1, 20, {{253, 4, UINT32}, {0, 255, BYTE}, {1, 255, BYTE}});
    fit.raw(std::string(20, '\x01'));
    const Reading past = read_fit(fit.file());
    EXPECT_EQ(past.outcome, Outcome::truncated);
    EXPECT_EQ(past.reason, "a definition whose fields run past the end of the file");
    EXPECT_EQ(past.activity.records.size(), 1U);
    // A data message of a local type never defined.
    FitEncoder undefined;
    undefined.raw("\x05");
    EXPECT_EQ(read_fit(undefined.file()).outcome, Outcome::truncated);
}

}  // namespace
}  // namespace kestrix::fit
