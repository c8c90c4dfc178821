#include <gtest/gtest.h>

#include <cstring>
#include <optional>
#include <string>
#include <vector>

#include "../fit/fit_encoder.hpp"
#include "../fit/fit_samples.hpp"
#include "export/fit_track.hpp"
#include "export/gpx_from_fit.hpp"
#include "export/tcx_from_fit.hpp"
#include "fit/reader.hpp"

// Where the GPX and TCX made from a FIT file follow the service's own files
// in detail, and where a hostile FIT value must not reach them, each shown on
// small files made with the tests' FIT encoder.

namespace kestrix::exporter {
namespace {

using namespace testing_support;  // NOLINT(google-build-using-namespace)

constexpr std::int64_t START_UNIX = 1781170200;  // 2026-06-11T09:30:00Z

// One record; what is absent is written as the field's invalid value.
struct Rec {
    explicit Rec(std::int64_t at) : second(at) {}
    Rec& alt(std::int64_t raw) { return altitude = raw, *this; }   // (m + 500) * 5
    Rec& dist(std::int64_t raw) { return distance = raw, *this; }  // cm
    Rec& fast(std::int64_t raw) { return speed = raw, *this; }     // mm/s
    Rec& hr(std::int64_t bpm) { return heart_rate = bpm, *this; }
    Rec& at_lat(std::int64_t semicircles) { return lat = semicircles, *this; }
    Rec& nowhere() { return lat.reset(), *this; }

    std::int64_t second;  // after SAMPLE_START
    std::optional<std::int64_t> altitude, distance, speed, heart_rate;
    std::optional<std::int64_t> lat = 491094191;
};

// One lap; what is absent is written as the field's invalid value.
struct LapIn {
    explicit LapIn(std::int64_t at) : start(at) {}
    LapIn& time(std::int64_t ms) { return timer = ms, *this; }
    LapIn& dist(std::int64_t cm) { return distance = cm, *this; }
    LapIn& hr(std::int64_t avg, std::int64_t max) {
        return avg_heart_rate = avg, max_heart_rate = max, *this;
    }

    std::int64_t start;  // seconds after SAMPLE_START
    std::optional<std::int64_t> timer, distance, avg_heart_rate, max_heart_rate;
};

std::string activity_file(const std::vector<Rec>& records, const std::vector<LapIn>& laps) {
    FitEncoder fit;
    fit.define(0, 0, {{0, 1, ENUM}, {2, 2, UINT16}, {3, 4, UINT32Z}});
    fit.message(0, {4, 3113, 3987654321LL});
    // The reader takes a definition that no message follows for a cut file.
    if (!records.empty())
        fit.define(2, 20,
                   {{253, 4, UINT32},
                    {0, 4, SINT32},
                    {1, 4, SINT32},
                    {2, 2, UINT16},
                    {3, 1, UINT8},
                    {5, 4, UINT32},
                    {6, 2, UINT16}});
    for (const auto& r : records) {
        fit.message(2, {SAMPLE_START + r.second, r.lat.value_or(0x7FFFFFFF), r.lat ? -101580000 : 0x7FFFFFFF,
                        r.altitude.value_or(0xFFFF), r.heart_rate.value_or(0xFF),
                        r.distance.value_or(0xFFFFFFFFLL), r.speed.value_or(0xFFFF)});
    }
    if (!laps.empty())
        fit.define(3, 19, {{2, 4, UINT32}, {8, 4, UINT32}, {9, 4, UINT32}, {15, 1, UINT8}, {16, 1, UINT8}});
    for (const auto& l : laps) {
        fit.message(
            3, {SAMPLE_START + l.start, l.timer.value_or(0xFFFFFFFFLL), l.distance.value_or(0xFFFFFFFFLL),
                l.avg_heart_rate.value_or(0xFF), l.max_heart_rate.value_or(0xFF)});
    }
    return fit.file();
}

fit::Activity read(const std::string& file) {
    fit::Reading reading = fit::read_fit(file);
    EXPECT_EQ(reading.outcome, fit::Outcome::complete) << reading.reason;
    return reading.activity;
}

const TrackFacts RUN{"Run", "running", TrackSport::running, START_UNIX};

bool holds(const std::string& text, const std::string& part) {
    return text.find(part) != std::string::npos;
}

TEST(ServiceForms, GpxNumbersAreExactWithoutAPointForWholeNumbers) {
    const struct {
        double value;
        const char* text;
    } cases[] = {
        {237.0, "237"},
        {static_cast<double>(147.2F), "147.1999969482421875"},
        {0.0, "0"},
        {-0.0, "0"},
        {-3.0, "-3"},
        {0.5, "0.5"},
        {536870912 * 180.0 / 2147483648.0, "45"},
        {491094191 * 180.0 / 2147483648.0, "41.16303957067430019378662109375"},
        {1e22, "10000000000000000000000"},
    };
    for (const auto& c : cases) EXPECT_EQ(gpx_number(c.value), c.text) << c.text;

    // 237 m is raw 3685; 147.2 m raw 3236; 45 degrees 2^29 semicircles.
    const std::string gpx =
        gpx_from_fit(read(activity_file({Rec(0).alt(3685), Rec(1).alt(3236).at_lat(536870912)}, {})), RUN);
    EXPECT_TRUE(holds(gpx, "        <ele>237</ele>\n")) << gpx;
    EXPECT_TRUE(holds(gpx, "        <ele>147.1999969482421875</ele>\n")) << gpx;
    EXPECT_TRUE(holds(gpx, "<trkpt lat=\"45\" lon=\"-8.514337241649627685546875\">")) << gpx;
}

TEST(ServiceForms, GpxRootAttributesAreIndentedFiveSpaces) {
    const std::string gpx = gpx_from_fit(read(activity_file({Rec(0)}, {})), RUN);
    EXPECT_TRUE(gpx.starts_with(
        "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
        "<gpx creator=\"Garmin Connect\" version=\"1.1\"\n"
        "     xsi:schemaLocation=\"http://www.topografix.com/GPX/1/1 http://www.topografix.com/GPX/11.xsd\"\n"
        "     xmlns:ns3=\"http://www.garmin.com/xmlschemas/TrackPointExtension/v1\"\n"
        "     xmlns=\"http://www.topografix.com/GPX/1/1\"\n"
        "     xmlns:xsi=\"http://www.w3.org/2001/XMLSchema-instance\">\n"
        "  <metadata>\n"))
        << gpx;
}

TEST(ServiceForms, LapTimesAndDistancesAreTheRawValueOverTheScaleAsADouble) {
    const struct {
        std::int64_t timer_ms;
        std::int64_t distance_cm;
        const char* time;
        const char* distance;
    } cases[] = {
        {3448443, 1234567, "3448.443", "12345.67"},  // as floats: 3448.443115234375, 12345.669921875
        {2000, 864, "2.0", "8.64"},
        {1, 1, "0.001", "0.01"},
        {0, 0, "0.0", "0.0"},
        {4294967294LL, 4294967294LL, "4294967.294", "42949672.94"},
    };
    for (const auto& c : cases) {
        const std::string tcx = tcx_from_fit(
            read(activity_file({Rec(0).dist(864)}, {LapIn(0).time(c.timer_ms).dist(c.distance_cm)})), RUN);
        EXPECT_TRUE(holds(tcx, std::string("        <TotalTimeSeconds>") + c.time +
                                   "</TotalTimeSeconds>\n"
                                   "        <DistanceMeters>" +
                                   c.distance + "</DistanceMeters>\n"))
            << tcx;
        // A record's distance stays the float the FIT SDK gives.
        EXPECT_TRUE(holds(tcx, "            <DistanceMeters>8.640000343322754</DistanceMeters>\n")) << tcx;
    }
}

}  // namespace
}  // namespace kestrix::exporter
