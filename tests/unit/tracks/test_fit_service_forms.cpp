#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <optional>
#include <string>
#include <vector>

#include "../csv/log_capture.hpp"
#include "../fit/fit_encoder.hpp"
#include "../fit/fit_samples.hpp"
#include "fit/reader.hpp"
#include "tracks/fit_conversion.hpp"
#include "tracks/fit_track.hpp"
#include "tracks/gpx_from_fit.hpp"
#include "tracks/tcx_from_fit.hpp"

// Where the GPX and TCX made from a FIT file follow the service's own files
// in detail, and where a hostile FIT value must not reach them, each shown on
// small files made with the tests' FIT encoder.

namespace kestrix::tracks {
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

// The trackpoints of each lap of a TCX.
std::vector<std::size_t> trackpoints_per_lap(const std::string& tcx) {
    std::vector<std::size_t> counts;
    for (auto at = tcx.find("<Lap "); at != std::string::npos;) {
        const auto next = tcx.find("<Lap ", at + 1);
        const std::string lap = tcx.substr(at, next == std::string::npos ? std::string::npos : next - at);
        std::size_t n = 0;
        for (auto p = lap.find("<Trackpoint>"); p != std::string::npos; p = lap.find("<Trackpoint>", p + 1))
            ++n;
        counts.push_back(n);
        at = next;
    }
    return counts;
}

TEST(ServiceForms, EveryRecordFromALapsStartToTheNextLapsStartIsInTheLap) {
    const struct {
        const char* name;
        std::vector<std::int64_t> records;  // seconds
        std::vector<std::int64_t> laps;     // starts
        std::vector<std::size_t> per_lap;
    } cases[] = {
        {"one record at the boundary", {0, 1, 2, 3}, {0, 2}, {3, 2}},
        {"two records at the boundary", {0, 1, 2, 2, 3}, {0, 2}, {4, 3}},
        {"three laps, groups at both boundaries", {0, 1, 1, 2, 2, 2, 3}, {0, 1, 2}, {3, 5, 4}},
        {"records before the first lap", {0, 1, 2, 3}, {1, 2}, {3, 2}},
        {"a boundary without a record", {0, 1, 3, 4}, {0, 2}, {2, 2}},
        {"records out of order", {3, 2, 0, 2, 1}, {0, 2}, {4, 3}},
        // Where the rule would repeat records without end, a record is in two laps at most.
        {"a lap of no time", {0, 1, 2, 3}, {0, 2, 2}, {3, 1, 1}},
        {"laps going back", {0, 1, 2, 3}, {0, 3, 0, 3}, {4, 0, 0, 0}},
    };
    for (const auto& c : cases) {
        std::vector<Rec> records;
        for (const auto t : c.records) records.emplace_back(t);
        std::vector<LapIn> laps;
        for (const auto t : c.laps) laps.emplace_back(t);
        EXPECT_EQ(trackpoints_per_lap(tcx_from_fit(read(activity_file(records, laps)), RUN)), c.per_lap)
            << c.name;
    }
    // Laps going back and forth over the whole activity still write each record twice at most.
    std::vector<Rec> records;
    for (int t = 0; t < 100; ++t) records.emplace_back(t);
    std::vector<LapIn> laps;
    for (int l = 0; l < 400; ++l) laps.emplace_back(l % 2 == 0 ? 0 : 99);
    const auto counts = trackpoints_per_lap(tcx_from_fit(read(activity_file(records, laps)), RUN));
    std::size_t total = 0;
    for (const auto n : counts) total += n;
    EXPECT_LE(total, 200U);
    EXPECT_GE(total, 100U);
}

// The Speeds of the trackpoints at the second after the start, "-" for one without, joined by ",".
std::string speeds_at(const std::string& tcx, int second) {
    const std::string time = "<Time>" + utc_text(START_UNIX + second) + "</Time>";
    std::string speeds;
    for (auto at = tcx.find(time); at != std::string::npos; at = tcx.find(time, at + 1)) {
        const auto end = tcx.find("</Trackpoint>", at);
        const auto speed = tcx.find("<ns3:Speed>", at);
        if (!speeds.empty()) speeds += ",";
        if (speed == std::string::npos || speed > end) {
            speeds += "-";
            continue;
        }
        const auto from = speed + std::string_view("<ns3:Speed>").size();
        speeds += tcx.substr(from, tcx.find('<', from) - from);
    }
    return speeds;
}

TEST(ServiceForms, ARecordWithoutSpeedGetsTheDistanceOverTheTimeSinceTheLastDistance) {
    const struct {
        const char* name;
        std::vector<Rec> records;
        std::vector<std::string> speeds;  // per second 0, 1, ...
    } cases[] = {
        {"one second after", {Rec(0).dist(0).fast(4000), Rec(1).dist(432)}, {"4.0", "4.320000171661377"}},
        {"over a record without distance",
         {Rec(0).dist(0).fast(4000), Rec(1), Rec(2), Rec(3).dist(1000)},
         {"4.0", "-", "-", "3.3333333333333335"}},
        {"from a record that has no speed either", {Rec(0).dist(100), Rec(1).dist(300)}, {"-", "2.0"}},
        {"its own speed is kept", {Rec(0).dist(0), Rec(1).dist(500).fast(1250)}, {"-", "1.25"}},
        {"no time passed", {Rec(0).dist(0), Rec(1).dist(200), Rec(1).dist(400)}, {"-", "2.0,-"}},
        {"the distance went down",
         {Rec(0).dist(800), Rec(2).dist(400), Rec(3).dist(700)},
         {"-", "-", "-", "3.0"}},
        {"in time order, not file order",
         {Rec(2).dist(600), Rec(0).dist(0), Rec(1).dist(200)},
         {"-", "2.0", "4.0"}},
    };
    for (const auto& c : cases) {
        const std::string tcx = tcx_from_fit(read(activity_file(c.records, {LapIn(0)})), RUN);
        for (std::size_t second = 0; second < c.speeds.size(); ++second) {
            const std::string speeds = speeds_at(tcx, static_cast<int>(second));
            EXPECT_EQ(speeds.empty() ? "-" : speeds, c.speeds[second]) << c.name << ", second " << second;
        }
    }
    // A record in two laps has its derived speed in both.
    const std::string tcx = tcx_from_fit(
        read(activity_file({Rec(0).dist(0), Rec(1).dist(300), Rec(2).dist(600)}, {LapIn(0), LapIn(1)})), RUN);
    std::size_t n = 0;
    for (auto at = tcx.find("<ns3:Speed>3.0<"); at != std::string::npos;
         at = tcx.find("<ns3:Speed>3.0<", at + 1))
        ++n;
    EXPECT_EQ(n, 3U) << tcx;
}

// Each lap's "average/maximum" heart rates, "-" for one it has not.
std::vector<std::string> lap_heart_rates(const std::string& tcx) {
    const auto value = [](const std::string& lap, const std::string& name) -> std::string {
        const std::string head = "<" + name + ">\n          <Value>";
        const auto at = lap.find(head);
        if (at == std::string::npos) return "-";
        const auto from = at + head.size();
        return lap.substr(from, lap.find('<', from) - from);
    };
    std::vector<std::string> rates;
    for (auto at = tcx.find("<Lap "); at != std::string::npos;) {
        const auto track = tcx.find("<Track>", at);
        const auto next = tcx.find("<Lap ", at + 1);
        const std::string head = tcx.substr(at, std::min(track, next) - at);
        rates.push_back(value(head, "AverageHeartRateBpm") + "/" + value(head, "MaximumHeartRateBpm"));
        at = next;
    }
    return rates;
}

TEST(ServiceForms, ALapWithoutHeartRatesGetsThoseOfItsRecords) {
    const std::vector<Rec> beating = {Rec(0).hr(100), Rec(1).hr(110), Rec(2).hr(121), Rec(3).hr(130)};
    const struct {
        const char* name;
        std::vector<Rec> records;
        std::vector<LapIn> laps;
        std::vector<std::string> rates;
    } cases[] = {
        {"the rounded mean and the highest", beating, {LapIn(0)}, {"115/130"}},  // 461 / 4 = 115.25
        {"a half rounds up", {Rec(0).hr(100), Rec(1).hr(101)}, {LapIn(0)}, {"101/101"}},
        {"the lap's own are kept", beating, {LapIn(0).hr(90, 95)}, {"90/95"}},
        {"only the missing one is computed", beating, {LapIn(0).hr(90, 0xFF)}, {"90/130"}},
        {"records without heart rate give none", {Rec(0), Rec(1)}, {LapIn(0)}, {"-/-"}},
        {"a record without one is not counted",
         {Rec(0).hr(100), Rec(1), Rec(2).hr(103)},
         {LapIn(0)},
         {"102/103"}},
        {"the lap's records, its boundaries included",
         beating,
         {LapIn(0).hr(90, 95), LapIn(2)},
         {"90/95", "126/130"}},  // 121 and 130
        {"a lap without records", beating, {LapIn(0), LapIn(5)}, {"115/130", "-/-"}},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(lap_heart_rates(tcx_from_fit(read(activity_file(c.records, c.laps)), RUN)), c.rates)
            << c.name;
    }
}

constexpr std::uint8_t FLOAT64 = 0x89;

std::string float64(double value) {
    std::string bytes(8, '\0');
    std::memcpy(bytes.data(), &value, 8);
    return bytes;
}

// A file whose one field of one message (device_info 23, record 20 or lap
// 19) is the 64-bit float given, whatever type the profile has for it.
std::string one_float_field(std::uint16_t message, std::uint8_t field, double value) {
    FitEncoder fit;
    fit.define(0, 0, {{0, 1, ENUM}, {2, 2, UINT16}, {3, 4, UINT32Z}});
    fit.message(0, {4, 3113, 3987654321LL});
    if (message == 23) {
        fit.define(1, 23, {{253, 4, UINT32}, {0, 1, UINT8}, {field, 8, FLOAT64}});
        fit.message(1, {SAMPLE_START, 0, float64(value)});
    }
    fit.define(2, 20, {{253, 4, UINT32}, {0, 4, SINT32}, {1, 4, SINT32}, {field, 8, FLOAT64}});
    fit.message(2, {SAMPLE_START, 491094191, -101580000, float64(message == 20 ? value : std::nan(""))});
    fit.define(3, 19, {{2, 4, UINT32}, {field, 8, FLOAT64}});
    fit.message(3, {SAMPLE_START, float64(message == 19 ? value : std::nan(""))});
    return fit.file();
}

TEST(ServiceForms, ValuesOutOfTheirFieldsRangeAreLeftOut) {
    const struct {
        const char* name;
        std::uint16_t message;
        std::uint8_t field;
        double value;
        const char* part;  // in the TCX, or in the GPX where it begins with "gpx:"
        bool present;
    } cases[] = {
        {"software version 1e300", 23, 5, 1e300, "<VersionMajor>0</VersionMajor>", true},
        {"software version below 0", 23, 5, -250, "<VersionMajor>0</VersionMajor>", true},
        {"software version in range", 23, 5, 250, "<VersionMajor>2</VersionMajor>", true},
        {"software version at the field's top", 23, 5, 65535, "<VersionMinor>35</VersionMinor>", true},
        {"distance 1e300", 20, 5, 1e300, "            <DistanceMeters>", false},
        {"distance beyond 32 bits", 20, 5, 5e9, "            <DistanceMeters>", false},
        {"distance in range", 20, 5, 43200, "            <DistanceMeters>432.0</DistanceMeters>", true},
        {"altitude 1e300", 20, 2, 1e300, "<AltitudeMeters>", false},
        {"altitude beyond 16 bits", 20, 2, 65536, "<AltitudeMeters>", false},
        {"altitude 1e300 in the GPX", 20, 2, 1e300, "gpx:<ele>", false},
        {"altitude in range", 20, 2, 3685, "gpx:<ele>237</ele>", true},
        {"enhanced altitude -1e300", 20, 78, -1e300, "gpx:<ele>", false},
        {"speed 1e300", 20, 6, 1e300, "<ns3:Speed>", false},
        {"enhanced speed 1e300", 20, 73, 1e300, "<ns3:Speed>", false},
        {"speed in range", 20, 6, 4320, "<ns3:Speed>4.320000171661377</ns3:Speed>", true},
        {"heart rate 1e300", 20, 3, 1e300, "<HeartRateBpm>", false},
        {"heart rate 0", 20, 3, 0, "<HeartRateBpm>", false},
        {"heart rate 0 in the GPX", 20, 3, 0, "gpx:<ns3:hr>", false},
        {"heart rate 1", 20, 3, 1, "gpx:<ns3:hr>1</ns3:hr>", true},
        {"lap time 1e300", 19, 8, 1e300, "<TotalTimeSeconds>0.0</TotalTimeSeconds>", true},
        {"lap time in range", 19, 8, 3448443, "<TotalTimeSeconds>3448.443</TotalTimeSeconds>", true},
        {"lap distance below 0", 19, 9, -100, "<DistanceMeters>0.0</DistanceMeters>", true},
        {"lap maximum speed 1e300", 19, 14, 1e300, "<MaximumSpeed>", false},
        {"lap enhanced maximum speed 1e300", 19, 111, 1e300, "<MaximumSpeed>", false},
        {"lap average speed 1e300", 19, 13, 1e300, "<ns3:AvgSpeed>", false},
        {"lap average heart rate 0", 19, 15, 0, "<AverageHeartRateBpm>", false},
        {"lap maximum heart rate 0", 19, 16, 0, "<MaximumHeartRateBpm>", false},
        {"lap maximum heart rate 254", 19, 16, 254, "<MaximumHeartRateBpm>\n          <Value>254<", true},
    };
    for (const auto& c : cases) {
        const fit::Activity activity = read(one_float_field(c.message, c.field, c.value));
        const std::string tcx = tcx_from_fit(activity, RUN);
        const std::string gpx = gpx_from_fit(activity, RUN);
        const std::string_view part(c.part);
        const bool in_gpx = part.starts_with("gpx:");
        const std::string& text = in_gpx ? gpx : tcx;
        EXPECT_EQ(holds(text, std::string(in_gpx ? part.substr(4) : part)), c.present) << c.name << "\n"
                                                                                       << text;
        for (const char* never : {"inf", "nan"}) {
            EXPECT_FALSE(holds(tcx, never)) << c.name;
            EXPECT_FALSE(holds(gpx, never)) << c.name;
        }
    }
}

TEST(ServiceForms, AStrapsBeatOfZeroAndAFractionOutOfRangeAreLeftOut) {
    FitEncoder fit;
    fit.define(0, 20, {{253, 4, UINT32}, {5, 4, UINT32}});
    for (int i = 0; i < 3; ++i) fit.message(0, {SAMPLE_START + i, i * 100});
    fit.define(1, 132, {{253, 4, UINT32}, {0, 8, FLOAT64}, {9, 4, UINT32}, {6, 1, UINT8}});
    fit.message(1, {SAMPLE_START, float64(1e300), 1024, 0});
    fit.define(2, 132, {{9, 4, UINT32}, {6, 1, UINT8}});
    fit.message(2, {2048, 120});
    const fit::Activity activity = read(fit.file());
    ASSERT_EQ(activity.beats.size(), 1U);
    EXPECT_EQ(activity.beats[0].bpm, 120);
    EXPECT_EQ(activity.beats[0].time, static_cast<double>(SAMPLE_START + 1));  // the fraction taken as 0
}

TEST(ServiceForms, ATcxHasALapOrTheOriginalIsKept) {
    const Json summary = Json::parse(R"({"activityName": "Run", "startTimeGMT": "2026-06-11 09:30:00",
        "activityType": {"typeKey": "running", "parentTypeId": 17}})");
    const std::string nothing = activity_file({}, {});
    const std::string whole = activity_file({Rec(0), Rec(1)}, {});
    const struct {
        const char* name;
        std::string file;
        const char* format;
        const char* extension;
        std::size_t laps;
    } cases[] = {
        {"neither records nor laps", nothing, "tcx", ".fit", 0},
        {"cut before its records", nothing.substr(0, nothing.size() - 2 - 3), "tcx", ".fit", 0},
        {"neither, as a GPX", nothing, "gpx", ".gpx", 0},
        {"records without laps", whole, "tcx", ".tcx", 1},
        {"laps without records", activity_file({}, {LapIn(0).time(1000)}), "tcx", ".tcx", 1},
    };
    for (const auto& c : cases) {
        csv::testing_log::LogCapture log;
        const MadeFile made = file_from_original(c.file, c.format, summary, "42");
        EXPECT_EQ(made.extension, c.extension) << c.name;
        std::size_t laps = 0;
        for (auto at = made.content.find("<Lap "); at != std::string::npos;
             at = made.content.find("<Lap ", at + 1))
            ++laps;
        EXPECT_EQ(laps, c.laps) << c.name;
        const bool is_kept = std::string_view(c.extension) == ".fit";
        if (is_kept) {
            EXPECT_EQ(made.content, c.file) << c.name;
        }
        EXPECT_EQ(holds(log.lines(),
                        "No TCX file for activity 42: its FIT file holds no records and no laps; its "
                        "original is kept as it came, as activity_42.fit"),
                  is_kept)
            << c.name << log.lines();
        EXPECT_FALSE(holds(log.lines(), "in one lap")) << c.name;
    }
}

}  // namespace
}  // namespace kestrix::tracks
