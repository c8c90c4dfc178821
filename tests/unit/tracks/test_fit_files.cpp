#include <gtest/gtest.h>

#include <string>

#include "../csv/log_capture.hpp"
#include "../export/zip_bytes.hpp"
#include "../fit/fit_encoder.hpp"
#include "../fit/fit_samples.hpp"
#include "../fit/legacy_header.hpp"
#include "fit/reader.hpp"
#include "tracks/fit_conversion.hpp"
#include "tracks/fit_track.hpp"
#include "tracks/gpx_from_fit.hpp"
#include "tracks/tcx_from_fit.hpp"
#include "util/exact_decimal.hpp"

namespace kestrix::tracks {
namespace {

using namespace testing_support;  // NOLINT(google-build-using-namespace)

constexpr std::int64_t START_UNIX = 1781170200;  // 2026-06-11T09:30:00Z

std::size_t count(const std::string& text, std::string_view part) {
    std::size_t n = 0;
    for (auto at = text.find(part); at != std::string::npos; at = text.find(part, at + 1)) ++n;
    return n;
}

TrackFacts facts(std::string type_key, TrackSport sport) {
    return TrackFacts{"Morning Run & <Hills>", std::move(type_key), sport, START_UNIX};
}

fit::Activity run() {
    fit::Reading reading = fit::read_fit(sample_run());
    EXPECT_EQ(reading.outcome, fit::Outcome::complete);
    return reading.activity;
}

TEST(ExactDecimal, EveryDigitOfTheBinaryValue) {
    const struct {
        double value;
        const char* text;
    } cases[] = {
        {491094191 * 180.0 / 2147483648.0, "41.16303957067430019378662109375"},
        {-101580000 * 180.0 / 2147483648.0, "-8.514337241649627685546875"},
        {static_cast<double>(147.2F), "147.1999969482421875"},
        {30.0, "30.0"},
        {0.0, "0.0"},
        {-0.5, "-0.5"},
        {0.1, "0.1000000000000000055511151231257827021181583404541015625"},
        {1e22, "10000000000000000000000.0"},
        {-3.0, "-3.0"},
        {-0.0, "-0.0"},
        {0.5 + 0x1p-40, "0.5000000000009094947017729282379150390625"},
    };
    for (const auto& c : cases) EXPECT_EQ(util::exact_decimal(c.value), c.text);
    // The smallest double: 1074 places, ending in ...625.
    const std::string tiny = util::exact_decimal(5e-324);
    EXPECT_EQ(tiny.size(), 2U + 1074U);
    EXPECT_TRUE(tiny.starts_with("0.000") && tiny.ends_with("625")) << tiny;
}

TEST(TrackFactsOf, NameTypeSportAndStartComeFromTheSummary) {
    const Json summary = Json::parse(R"({"activityName": "Lunch", "startTimeGMT": "2026-06-11 09:30:00",
        "activityType": {"typeKey": "trail_running", "parentTypeId": 1}})");
    const TrackFacts f = track_facts(summary);
    EXPECT_EQ(f.name, "Lunch");
    EXPECT_EQ(f.type_key, "trail_running");
    EXPECT_EQ(f.sport, TrackSport::running);
    EXPECT_EQ(f.start, START_UNIX);
    const struct {
        const char* type;
        TrackSport sport;
    } sports[] = {
        {R"({"typeKey": "running", "parentTypeId": 17})", TrackSport::running},
        {R"({"typeKey": "road_biking", "parentTypeId": 2})", TrackSport::cycling},
        {R"({"typeKey": "cycling", "parentTypeId": 17})", TrackSport::cycling},
        {R"({"typeKey": "lap_swimming", "parentTypeId": 26})", TrackSport::swimming},
        {R"({"typeKey": "hiking", "parentTypeId": 17})", TrackSport::other},
        {R"(null)", TrackSport::other},
    };
    for (const auto& s : sports) {
        EXPECT_EQ(track_facts(Json{{"activityType", Json::parse(s.type)}}).sport, s.sport) << s.type;
    }
    EXPECT_FALSE(track_facts(Json{{"activityName", nullptr}, {"startTimeGMT", "soon"}}).start);
    EXPECT_EQ(utc_text(0), "1970-01-01T00:00:00.000Z");
    EXPECT_EQ(utc_text(951782400 + 86399), "2000-02-29T23:59:59.000Z");
}

TEST(GpxFromFit, ThePointsWithAPositionInTheServicesLayout) {
    const std::string gpx = gpx_from_fit(run(), facts("running", TrackSport::running));
    const std::string expected_tail =
        "    <time>2026-06-11T09:30:00.000Z</time>\n"
        "  </metadata>\n"
        "  <trk>\n"
        "    <name>Morning Run &amp; &lt;Hills&gt;</name>\n"
        "    <type>running</type>\n"
        "    <trkseg>\n"
        "      <trkpt lat=\"41.16303957067430019378662109375\" lon=\"-8.514337241649627685546875\">\n"
        "        <ele>147.1999969482421875</ele>\n"
        "        <time>2026-06-11T09:30:00.000Z</time>\n"
        "        <extensions>\n"
        "          <ns3:TrackPointExtension>\n"
        "            <ns3:atemp>30.0</ns3:atemp>\n"
        "            <ns3:hr>141</ns3:hr>\n"
        "            <ns3:cad>0</ns3:cad>\n"
        "          </ns3:TrackPointExtension>\n"
        "        </extensions>\n"
        "      </trkpt>\n"
        "      <trkpt lat=\"41.16304795257747173309326171875\" lon=\"-8.514328859746456146240234375\">\n"
        "        <ele>148</ele>\n"
        "        <time>2026-06-11T09:30:01.000Z</time>\n"
        "        <extensions>\n"
        "          <ns3:TrackPointExtension>\n"
        "            <ns3:atemp>30.0</ns3:atemp>\n"
        "            <ns3:hr>142</ns3:hr>\n"
        "            <ns3:cad>85</ns3:cad>\n"
        "          </ns3:TrackPointExtension>\n"
        "        </extensions>\n"
        "      </trkpt>\n"
        "      <trkpt lat=\"41.16306471638381481170654296875\" lon=\"-8.514312095940113067626953125\">\n"
        "        <ele>149.600006103515625</ele>\n"
        "        <time>2026-06-11T09:30:03.000Z</time>\n"
        "        <extensions>\n"
        "          <ns3:TrackPointExtension>\n"
        "            <ns3:atemp>29.0</ns3:atemp>\n"
        "            <ns3:hr>144</ns3:hr>\n"
        "            <ns3:cad>87</ns3:cad>\n"
        "          </ns3:TrackPointExtension>\n"
        "        </extensions>\n"
        "      </trkpt>\n"
        "    </trkseg>\n"
        "  </trk>\n"
        "</gpx>\n";
    ASSERT_TRUE(
        gpx.starts_with("<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<gpx creator=\"Garmin Connect\""));
    EXPECT_TRUE(gpx.ends_with(expected_tail)) << gpx;
}

TEST(GpxFromFit, NoPositionGivesAnEmptySegment) {
    FitEncoder fit;
    fit.define(0, 20, {{253, 4, UINT32}, {3, 1, UINT8}});
    fit.message(0, {SAMPLE_START, 120});
    const std::string gpx =
        gpx_from_fit(fit::read_fit(fit.file()).activity, facts("treadmill_running", TrackSport::running));
    EXPECT_NE(gpx.find("    <type>treadmill_running</type>\n    <trkseg/>\n  </trk>\n</gpx>\n"),
              std::string::npos)
        << gpx;
    EXPECT_EQ(count(gpx, "<trkpt"), 0U);
}

TEST(TcxFromFit, TheBoundaryRecordIsInBothLaps) {
    const std::string tcx = tcx_from_fit(run(), facts("running", TrackSport::running));
    EXPECT_EQ(count(tcx, "<Lap StartTime="), 2U);
    EXPECT_EQ(count(tcx, "<Trackpoint>"), 5U);  // 4 records, the one at the second lap's start twice
    const auto second_lap = tcx.find("<Lap StartTime=\"2026-06-11T09:30:02.000Z\">");
    ASSERT_NE(second_lap, std::string::npos);
    EXPECT_EQ(count(tcx.substr(0, second_lap), "<Time>2026-06-11T09:30:02.000Z</Time>"), 1U);
    EXPECT_EQ(count(tcx.substr(second_lap), "<Time>2026-06-11T09:30:02.000Z</Time>"), 1U);
    EXPECT_EQ(count(tcx.substr(second_lap), "<Time>2026-06-11T09:30:01.000Z</Time>"), 0U);
}

TEST(TcxFromFit, LapTotalsTrackpointsAndCreatorInTheServicesLayout) {
    const std::string tcx = tcx_from_fit(run(), facts("running", TrackSport::running));
    const std::string lap =
        "    <Activity Sport=\"Running\">\n"
        "      <Id>2026-06-11T09:30:00.000Z</Id>\n"
        "      <Lap StartTime=\"2026-06-11T09:30:00.000Z\">\n"
        "        <TotalTimeSeconds>2.0</TotalTimeSeconds>\n"
        "        <DistanceMeters>8.64</DistanceMeters>\n"
        "        <MaximumSpeed>4.329999923706055</MaximumSpeed>\n"
        "        <Calories>12</Calories>\n"
        "        <AverageHeartRateBpm>\n"
        "          <Value>141</Value>\n"
        "        </AverageHeartRateBpm>\n"
        "        <MaximumHeartRateBpm>\n"
        "          <Value>142</Value>\n"
        "        </MaximumHeartRateBpm>\n"
        "        <Intensity>Active</Intensity>\n"
        "        <TriggerMethod>Manual</TriggerMethod>\n"
        "        <Track>\n"
        "          <Trackpoint>\n"
        "            <Time>2026-06-11T09:30:00.000Z</Time>\n"
        "            <Position>\n"
        "              <LatitudeDegrees>41.1630395706743</LatitudeDegrees>\n"
        "              <LongitudeDegrees>-8.514337241649628</LongitudeDegrees>\n"
        "            </Position>\n"
        "            <AltitudeMeters>147.1999969482422</AltitudeMeters>\n"
        "            <DistanceMeters>0.0</DistanceMeters>\n"
        "            <HeartRateBpm>\n"
        "              <Value>141</Value>\n"
        "            </HeartRateBpm>\n"
        "            <Extensions>\n"
        "              <ns3:TPX>\n"
        "                <ns3:Speed>4.320000171661377</ns3:Speed>\n"
        "                <ns3:RunCadence>0</ns3:RunCadence>\n"
        "                <ns3:Watts>250</ns3:Watts>\n"
        "              </ns3:TPX>\n"
        "            </Extensions>\n"
        "          </Trackpoint>\n";
    EXPECT_NE(tcx.find(lap), std::string::npos) << tcx;
    // The third record: no position, heart rate or temperature.
    EXPECT_NE(tcx.find("            <Time>2026-06-11T09:30:02.000Z</Time>\n"
                       "            <AltitudeMeters>148.8000030517578</AltitudeMeters>\n"
                       "            <DistanceMeters>8.640000343322754</DistanceMeters>\n"
                       "            <Extensions>\n"),
              std::string::npos);
    EXPECT_NE(tcx.find("        <Extensions>\n"
                       "          <ns3:LX>\n"
                       "            <ns3:AvgSpeed>4.320000171661377</ns3:AvgSpeed>\n"
                       "            <ns3:AvgRunCadence>85</ns3:AvgRunCadence>\n"
                       "            <ns3:MaxRunCadence>86</ns3:MaxRunCadence>\n"
                       "          </ns3:LX>\n"
                       "        </Extensions>\n"
                       "      </Lap>\n"),
              std::string::npos);
    EXPECT_NE(tcx.find("      <Creator xsi:type=\"Device_t\">\n"
                       "        <Name>Forerunner 945</Name>\n"
                       "        <UnitId>3987654321</UnitId>\n"
                       "        <ProductID>3113</ProductID>\n"
                       "        <Version>\n"
                       "          <VersionMajor>2</VersionMajor>\n"
                       "          <VersionMinor>50</VersionMinor>\n"),
              std::string::npos);
    EXPECT_TRUE(
        tcx.ends_with("    <PartNumber>006-D2449-00</PartNumber>\n  </Author>\n</TrainingCenterDatabase>\n"));
}

TEST(TcxFromFit, TheSportDecidesCadencesAndExtensions) {
    const std::string ride = tcx_from_fit(run(), facts("road_biking", TrackSport::cycling));
    EXPECT_NE(ride.find("<Activity Sport=\"Biking\">"), std::string::npos);
    EXPECT_NE(ride.find("        <Cadence>85</Cadence>\n        <TriggerMethod>"), std::string::npos);
    EXPECT_NE(ride.find("            <Cadence>0</Cadence>\n"), std::string::npos);
    EXPECT_EQ(count(ride, "RunCadence"), 0U);
    EXPECT_NE(ride.find("<ns3:MaxBikeCadence>86</ns3:MaxBikeCadence>"), std::string::npos);
    const std::string other = tcx_from_fit(run(), facts("hiking", TrackSport::other));
    EXPECT_NE(other.find("<Activity Sport=\"Other\">"), std::string::npos);
    EXPECT_EQ(count(other, "Cadence"), 0U);
}

TEST(TcxFromFit, AFileWithoutLapsGetsOneLapFromItsRecords) {
    const std::string whole = sample_run();
    // Cut where the laps' definition begins: it, two laps, the session and the checksum are gone.
    const std::size_t after_records = (1 + 5 + 12 * 3) + 2 * (1 + 32) + (1 + 5 + 4 * 3) + (1 + 10) + 2;
    fit::Reading cut = fit::read_fit(std::string_view(whole).substr(0, whole.size() - after_records));
    ASSERT_EQ(cut.outcome, fit::Outcome::truncated);
    ASSERT_TRUE(cut.activity.laps.empty());
    const auto laps = laps_or_one(cut.activity);
    ASSERT_EQ(laps.size(), 1U);
    EXPECT_EQ(laps[0].total_timer_time, 3.0);
    EXPECT_EQ(laps[0].total_distance, double{12.96F});  // the last record's
    EXPECT_EQ(laps[0].max_speed, 4.34F);
    EXPECT_EQ(laps[0].avg_heart_rate, 142);  // (141 + 142 + 144) / 3
    EXPECT_EQ(laps[0].max_heart_rate, 144);
    const std::string tcx = tcx_from_fit(cut.activity, facts("running", TrackSport::running));
    EXPECT_EQ(count(tcx, "<Lap StartTime="), 1U);
    EXPECT_EQ(count(tcx, "<Trackpoint>"), 4U);
}

TEST(FileFromOriginal, WhatBecomesOfBareOriginals) {
    const Json summary = Json::parse(R"({"activityName": "Run", "startTimeGMT": "2026-06-11 09:30:00",
        "activityType": {"typeKey": "running", "parentTypeId": 17}})");
    const MadeFile gpx = file_from_original(sample_run(), "gpx", summary, "42");
    EXPECT_EQ(gpx.extension, ".gpx");
    EXPECT_EQ(count(gpx.content, "<trkpt"), 3U);
    const MadeFile tcx = file_from_original(sample_run(), "tcx", summary, "42");
    EXPECT_EQ(tcx.extension, ".tcx");
    EXPECT_EQ(count(tcx.content, "<Trackpoint>"), 5U);
    EXPECT_EQ(file_from_original("", "tcx", summary, "42").extension, ".tcx");

    const std::string upload = "<?xml version=\"1.0\"?>\n<gpx version=\"1.1\"><trk/></gpx>\n";
    const MadeFile same = file_from_original(upload, "gpx", summary, "42");
    EXPECT_EQ(same.extension, ".gpx");
    EXPECT_EQ(same.content, upload);

    csv::testing_log::LogCapture log;
    const MadeFile foreign = file_from_original(upload, "tcx", summary, "42");
    EXPECT_EQ(foreign.extension, ".gpx");
    EXPECT_EQ(foreign.content, upload);
    const MadeFile junk = file_from_original("no fit at all", "gpx", summary, "42");
    EXPECT_EQ(junk.extension, ".fit");
    EXPECT_EQ(junk.content, "no fit at all");
    const std::string text = log.lines();
    EXPECT_NE(text.find("No TCX file for activity 42: the original is an uploaded GPX file"),
              std::string::npos)
        << text;
    EXPECT_NE(text.find("No GPX file for activity 42: the original is no FIT file"), std::string::npos)
        << text;
}

// The FIT file of an original is made into GPX and TCX whichever header it
// has, bare or zipped; an archive without members is no FIT file and is kept
// as the archive it is, never under a FIT file's name.
TEST(FileFromOriginal, AFitFileWithEitherHeaderBareOrZippedAndAnEmptyArchive) {
    const Json summary = Json::parse(R"({"activityName": "Run", "startTimeGMT": "2026-06-11 09:30:00",
        "activityType": {"typeKey": "running", "parentTypeId": 17}})");
    const std::string legacy = with_12_byte_header(sample_run());
    const struct {
        const char* what;
        std::string original;
    } fits[] = {
        {"a bare FIT file with a 14-byte header", sample_run()},
        {"a bare FIT file with a 12-byte header", legacy},
        {"a zipped FIT file with a 12-byte header", zip_bytes({{"42_ACTIVITY.fit", legacy}})},
    };
    for (const auto& c : fits) {
        const MadeFile gpx = file_from_original(c.original, "gpx", summary, "42");
        EXPECT_EQ(gpx.extension, ".gpx") << c.what;
        EXPECT_EQ(count(gpx.content, "<trkpt"), 3U) << c.what;
        const MadeFile tcx = file_from_original(c.original, "tcx", summary, "42");
        EXPECT_EQ(tcx.extension, ".tcx") << c.what;
        EXPECT_EQ(count(tcx.content, "<Trackpoint>"), 5U) << c.what;
    }

    for (const std::string format : {"gpx", "tcx"}) {
        csv::testing_log::LogCapture log;
        const MadeFile kept = file_from_original(EMPTY_ZIP, format, summary, "42");
        EXPECT_EQ(kept.extension, ".zip") << format;
        EXPECT_EQ(kept.content, EMPTY_ZIP) << format;
        EXPECT_EQ(kept.mode, util::Mode::binary) << format;
        const std::string upper = format == "gpx" ? "GPX" : "TCX";
        EXPECT_NE(log.lines().find("warning No " + upper +
                                   " file for activity 42: the archive holds no file; its original is kept "
                                   "as it came, as activity_42.zip"),
                  std::string::npos)
            << log.lines();
    }
}

}  // namespace
}  // namespace kestrix::tracks
