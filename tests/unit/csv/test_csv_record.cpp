/*
 * Runs csv_write_record on two made-up activities and compares the CSV row it writes, byte for
 * byte, with a table of expected column texts. A test builds an Activity, may change one of its
 * documents, makes a template from column keys, and lets a CsvFilter over a CsvOutput write the
 * row to a scratch file that is read back. The two row tables share one key order, which some
 * tests rely on when they walk through them by index. The later tests cover shared header texts,
 * missing members and members of the wrong kind, where the call must throw instead of writing a
 * row.
 */
#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "csv/csv_filter.hpp"
#include "csv/csv_output.hpp"
#include "csv/csv_record.hpp"
#include "csv/timestamps.hpp"
#include "csv_test_files.hpp"
#include "log_capture.hpp"
#include "util/errors.hpp"
#include "util/number_text.hpp"

namespace kestrix::csv {
namespace {

using testing_log::LogCapture;

constexpr std::string_view BASE_URL = "https://connect.example.test";

// The documents and the extract record of one activity, as the record reads them.
struct Activity {
    // The summary and the summaryDTO inside the details repeat some members, such as averageHR and
    // startLatitude. Giving them different values shows which of the two a column reads.
    Json summary;
    Json details;
    ExtractRecord extract;
};

// Attaches the offset to the wall-clock time without shifting it, so 07:05:09 with 120 minutes
// shows as 07:05:09+02:00. Offsets west of Greenwich are negative: -300 becomes -05:00.
TimeWithOffset at(std::string_view local, int offset_minutes) {
    return {datetime_from_iso(local), FixedOffset(std::chrono::minutes(offset_minutes))};
}

// The duration is passed twice because it is used in two forms. The raw column shows the JSON
// number, such as 3075.4, while the end time is the start plus whole seconds: 07:05:09 plus 3075
// s, or 51 min 15 s, is 07:56:24. The optional parts start empty, so a case that replaces the
// run's extract with this result also loses its device, gear, samples and zones.
ExtractRecord extract_of(TimeWithOffset start, Json elapsed_duration, std::int64_t elapsed_seconds) {
    return ExtractRecord{.start_time_with_offset = start,
                         .elapsed_duration = std::move(elapsed_duration),
                         .elapsed_seconds = elapsed_seconds,
                         .end_time_with_offset = add_seconds(start, elapsed_seconds),
                         .device = std::nullopt,
                         .samples = std::nullopt,
                         .gear = std::nullopt,
                         .hrZones = HR_ZONES_EMPTY};
}

// A run with a value for nearly every column, most of them the worked
// examples of the column rules.
Activity running() {
    // Several members differ between the documents, so the expected row tells the source.
    // averageHR is 151 in the details, shown raw, and 150.5 in the summary, shown as 150. The
    // startLongitude of 0.0 in the details counts as absent and gives way to 8.541694 from the
    // summary, endLatitude exists in the summary alone, and the details' endLongitude wins over
    // 8.5.
    Activity activity{
        Json::parse(R"({
            "activityId": 5123456789, "activityName": "Morning \"Tempo\" Run, hills",
            "description": "Easy, then fast", "startTimeLocal": "2020-06-02 07:05:09",
            "startTimeGMT": "2020-06-02 05:05:09", "beginTimestamp": 1591074309000, "duration": 3012.3456,
            "distance": 10012.5, "averageSpeed": 3.3241, "maxHR": 172.0, "averageHR": 150.5,
            "vO2MaxValue": 52.0, "steps": 9120, "elevationCorrected": false,
            "activityType": {"typeId": 1, "typeKey": "running", "parentTypeId": 17},
            "eventType": {"typeKey": "uncategorized"},
            "startLatitude": 47.0, "startLongitude": 8.541694, "endLatitude": 47.1, "endLongitude": 8.5
        })"),
        Json::parse(R"({
            "activityId": 5123456789,
            "summaryDTO": {
                "startTimeLocal": "2020-06-02T07:05:09.0", "elapsedDuration": 3075.4, "movingDuration": 2990.0,
                "averageSpeed": 3.3241, "averageMovingSpeed": 3.329, "maxSpeed": 4.95, "elevationLoss": 112.345,
                "elevationGain": 48.26999999, "minElevation": 21.4, "maxElevation": 87.0, "maxHR": 172.0,
                "averageHR": 151, "calories": 612.0, "trainingEffect": 3.2999999523162842,
                "anaerobicTrainingEffect": 0.8, "averageRunCadence": 162.34375, "maxRunCadence": 182.0,
                "strideLength": 1.0857, "averageTemperature": 24.0, "minTemperature": 21, "maxTemperature": 28.5,
                "startLatitude": 47.3768866, "startLongitude": 0.0, "endLongitude": -122.3320708
            },
            "locationName": "Zürich",
            "accessControlRuleDTO": {"typeKey": "private"},
            "metadataDTO": {"fileFormat": {"formatKey": "fit"}},
            "timeZoneUnitDTO": {"timeZone": "Europe/Zurich"}
        })"),
        extract_of(at("2020-06-02 07:05:09", 120), 3075.4, 3075),
    };
    activity.extract.device = "Forerunner 945 12.20";
    activity.extract.gear = "Pegasus 37";
    activity.extract.samples = Json::parse(R"({"metricsCount": 3075})");
    // A slot holds the seconds in the zone first and the value of its Low column second. The
    // seconds are shown as whole numbers with ties to even: 120.5 gives 120, 612.4 gives 612 and
    // 79.9 gives 80.
    activity.extract.hrZones = {
        ZoneSlot{120.5, 100}, ZoneSlot{612.4, 120}, ZoneSlot{1500.0, 140},
        ZoneSlot{700.2, 160}, ZoneSlot{79.9, 175},
    };
    return activity;
}

// An evening ride west of Greenwich: speeds instead of paces, corrected
// elevations, integers where the run has doubles, and many empty values.
Activity cycling() {
    // The averageSpeed differs between the documents: 5.0 m/s in the details becomes 18.0 km/h in
    // averageSpeedRaw, while the pace column uses 3.3241 from the summary and shows 11.966760. The
    // zeros in steps, strokes, calories, maxTemperature and the anaerobic effect must come out as
    // empty columns. The end latitude is 0.0 in both documents, so no fallback can fill it. The
    // extract has no device, gear, samples or filled zones.
    return {
        Json::parse(R"({
            "activityId": 6000000001, "activityName": "Évening ride", "description": null,
            "beginTimestamp": 1591066800000, "duration": 7100.5, "distance": 40000, "averageSpeed": 3.3241,
            "maxHR": 165, "averageHR": 140.0, "vO2MaxValue": null, "steps": 0,
            "averageBikingCadenceInRevPerMinute": 85.0, "maxBikingCadenceInRevPerMinute": 110, "strokes": 0,
            "elevationCorrected": true,
            "activityType": {"typeId": 2, "typeKey": "cycling", "parentTypeId": 17},
            "eventType": {"typeKey": "race"},
            "startLatitude": 40.7128, "startLongitude": -74.006, "endLatitude": 0.0, "endLongitude": null
        })"),
        Json::parse(R"({
            "summaryDTO": {
                "startTimeLocal": "2020-06-01T22:00:00.0", "movingDuration": 6900, "averageSpeed": 5.0,
                "averageMovingSpeed": 3.329, "maxSpeed": 4.95, "elevationLoss": 300.005, "elevationGain": 310,
                "minElevation": -3.5, "maxElevation": 120.125, "maxHR": 165, "averageHR": 140, "calories": 0,
                "trainingEffect": 2.0, "anaerobicTrainingEffect": 0.0, "averageTemperature": -2.5,
                "minTemperature": -4.0, "maxTemperature": 0.0, "startLatitude": 0.0, "endLatitude": 0.0
            },
            "locationName": null,
            "accessControlRuleDTO": {"typeKey": "public"},
            "metadataDTO": {"fileFormat": {"formatKey": "tcx"}},
            "timeZoneUnitDTO": {"timeZone": "America/New_York"}
        })"),
        extract_of(at("2020-06-01 22:00:00", -300), 7200, 7200),
    };
}

// Type names are looked up under activity_type_ plus the type key. The activityTypeKey column does
// not use this table; it shows the type key itself in title case.
const Properties ACTIVITY_TYPE_NAME = load_properties(
    "activity_type_running=Running\nactivity_type_cycling=Cycling\nactivity_type_any=All activities\n"
    "activity_type_other=Other\n");
// Event names are looked up by the bare type key. With no entry for race, the ride's eventType
// column shows race itself, while eventTypeKey shows Race in title case.
const Properties EVENT_TYPE_NAME = load_properties("uncategorized=Uncategorized\n");

// One template column and the text expected in it.
struct Column {
    std::string key;
    std::string text;
};

// A template with a header text of its own for each key.
std::string template_of(const std::vector<Column>& columns) {
    std::string text;
    // The header text must differ from key to key, because columns that share a header text also
    // share one value. The key id becomes the line id=Header id. A repeated key simply gives a
    // repeated line.
    for (const Column& column : columns) text += column.key + "=Header " + column.key + "\n";
    return text;
}

// The CSV record of the expected texts: every field quoted, quotes doubled.
std::string record_of(const std::vector<Column>& columns) {
    // The record is put together here without csv_record, so a mistake in that function's quoting
    // cannot slip into the expected text as well. A field b"c becomes "b""c".
    std::string record;
    for (std::size_t i = 0; i < columns.size(); ++i) {
        if (i > 0) record += ',';
        record += '"';
        for (char c : columns[i].text) record += c == '"' ? std::string("\"\"") : std::string(1, c);
        record += '"';
    }
    return record + "\r\n";
}

// One change to the run, the columns it shows and the log it makes.
struct EdgeCase {
    const char* name;
    std::function<void(Activity&)> change;
    std::vector<Column> columns;
    std::string log;
};

// Drives the real output and filter over files in the scratch directory. What write returns for
// the template file goes straight to the CsvFilter. csv_write_record sets the columns and writes
// the row itself, so no write_row call follows it, and the file holds that row without a header
// line.
class CsvWriteRecord : public testing_files::ScratchDirectory {
protected:
    // The bytes that one call writes to a new CSV file under the template.
    std::string written(const std::string& template_text, const Activity& activity) {
        // CsvOutput appends, so without this a second call in one test would return the earlier
        // rows too. Removing a file that is not there is no error.
        std::filesystem::remove(path("activities.csv"));
        CsvOutput out = CsvOutput::append_to(path("activities.csv"));
        CsvFilter filter(out, write("template.properties", template_text));
        csv_write_record(filter, activity.extract, activity.summary, activity.details, ACTIVITY_TYPE_NAME,
                         EVENT_TYPE_NAME, BASE_URL);
        out.close();
        return read("activities.csv");
    }

    // Each case changes the run and must show its columns and log its records.
    void check(const std::vector<EdgeCase>& cases) {
        for (const EdgeCase& c : cases) {
            Activity activity = running();
            c.change(activity);
            // The capture starts after the change and ends with the loop pass, so its lines belong
            // to this case alone.
            LogCapture capture;
            EXPECT_EQ(written(template_of(c.columns), activity), record_of(c.columns)) << c.name;
            EXPECT_EQ(capture.lines(), c.log) << c.name;
        }
    }
};

// Worked values: the average speed of 3.3241 m/s times 3.6 is 11.96676 km/h, and 60 divided by
// that is 5.013888 min/km, or 5 min 0.83 s, shown as 05:01. The duration 3012.3456 s keeps three
// decimals in the raw column and becomes 00:50:12 in the other. endTimeMillis is beginTimestamp
// plus 3075 s in milliseconds: 1591074309000 + 3075000 = 1591077384000. The order of the entries
// matters, since it is compared with COLUMN_KEYS, and each Uncorr entry must stand directly before
// its Corr entry for the swap in a later test.
const std::vector<Column> RUNNING_ROW = {
    {"id", "5123456789"},
    {"url", "https://connect.example.test/modern/activity/5123456789"},
    {"activityName", "Morning \"Tempo\" Run, hills"},
    {"description", "Easy, then fast"},
    {"startTimeIso", "2020-06-02T07:05:09+02:00"},
    {"startTime1123", "Tue, 02 Jun 2020 07:05"},
    {"startTimeMillis", "1591074309000"},
    {"startTimeRaw", "2020-06-02T07:05:09.0"},
    {"endTimeIso", "2020-06-02T07:56:24+02:00"},
    {"endTime1123", "Tue, 02 Jun 2020 07:56"},
    {"endTimeMillis", "1591077384000"},
    {"durationRaw", "3012.346"},
    {"duration", "00:50:12"},
    {"elapsedDurationRaw", "3075.4"},
    {"elapsedDuration", "00:51:15"},
    {"movingDurationRaw", "2990.0"},
    {"movingDuration", "00:49:50"},
    {"distanceRaw", "10.01250"},
    {"averageSpeedRaw", "11.96676"},
    {"averageSpeedPaceRaw", "5.013888"},
    {"averageSpeedPace", "05:01"},
    {"averageMovingSpeedRaw", "11.9844"},
    {"averageMovingSpeedPaceRaw", "5.006508"},
    {"averageMovingSpeedPace", "05:00"},
    {"maxSpeedRaw", "17.82"},
    {"maxSpeedPaceRaw", "3.367003"},
    {"maxSpeedPace", "03:22"},
    {"elevationLoss", "112.34"},
    {"elevationLossUncorr", "112.34"},
    {"elevationLossCorr", ""},
    {"elevationGain", "48.27"},
    {"elevationGainUncorr", "48.27"},
    {"elevationGainCorr", ""},
    {"minElevation", "21.4"},
    {"minElevationUncorr", "21.4"},
    {"minElevationCorr", ""},
    {"maxElevation", "87.0"},
    {"maxElevationUncorr", "87.0"},
    {"maxElevationCorr", ""},
    {"elevationCorrected", "false"},
    {"maxHRRaw", "172.0"},
    {"maxHR", "172"},
    {"averageHRRaw", "151"},
    {"averageHR", "150"},
    {"caloriesRaw", "612.0"},
    {"calories", "612"},
    {"vo2max", "52.0"},
    {"aerobicEffect", "3.3"},
    {"anaerobicEffect", "0.8"},
    {"hrZone1Low", "100"},
    {"hrZone1Seconds", "120"},
    {"hrZone2Low", "120"},
    {"hrZone2Seconds", "612"},
    {"hrZone3Low", "140"},
    {"hrZone3Seconds", "1500"},
    {"hrZone4Low", "160"},
    {"hrZone4Seconds", "700"},
    {"hrZone5Low", "175"},
    {"hrZone5Seconds", "80"},
    {"averageRunCadence", "162.34"},
    {"maxRunCadence", "182.0"},
    {"strideLength", "1.09"},
    {"steps", "9120"},
    {"averageCadence", ""},
    {"maxCadence", ""},
    {"strokes", ""},
    {"averageTemperature", "24.0"},
    {"minTemperature", "21"},
    {"maxTemperature", "28.5"},
    {"device", "Forerunner 945 12.20"},
    {"gear", "Pegasus 37"},
    {"activityTypeKey", "Running"},
    {"activityType", "Running"},
    {"activityParent", "All activities"},
    {"eventTypeKey", "Uncategorized"},
    {"eventType", "Uncategorized"},
    {"privacy", "private"},
    {"fileFormat", "fit"},
    {"tz", "Europe/Zurich"},
    {"tzOffset", "+02:00"},
    {"locationName", "Zürich"},
    {"startLatitudeRaw", "47.3768866"},
    {"startLatitude", "47.376886"},
    {"startLongitudeRaw", "8.541694"},
    {"startLongitude", "8.541694"},
    {"endLatitudeRaw", "47.1"},
    {"endLatitude", "47.100000"},
    {"endLongitudeRaw", "-122.3320708"},
    {"endLongitude", "-122.332071"},
    {"sampleCount", "3075"},
};

// Type 2 under parent 17 shows km/h in the pace columns: six decimals in the raw one, 11.966760,
// and one decimal in the other, 12.0. Integers stay integers in columns such as elevationGain,
// where 310 is not shown as 310.0. The tz text comes from the details and tzOffset from the offset
// in the extract, so neither is derived from the other. With elevationCorrected true the Corr
// columns are filled and the Uncorr ones stay empty.
const std::vector<Column> CYCLING_ROW = {
    {"id", "6000000001"},
    {"url", "https://connect.example.test/modern/activity/6000000001"},
    {"activityName", "Évening ride"},
    {"description", ""},
    {"startTimeIso", "2020-06-01T22:00:00-05:00"},
    {"startTime1123", "Mon, 01 Jun 2020 22:00"},
    {"startTimeMillis", "1591066800000"},
    {"startTimeRaw", "2020-06-01T22:00:00.0"},
    {"endTimeIso", "2020-06-02T00:00:00-05:00"},
    {"endTime1123", "Tue, 02 Jun 2020 00:00"},
    {"endTimeMillis", "1591074000000"},
    {"durationRaw", "7100.5"},
    {"duration", "01:58:20"},  // 7100.5 s to the even 7100
    {"elapsedDurationRaw", "7200"},
    {"elapsedDuration", "02:00:00"},
    {"movingDurationRaw", "6900"},
    {"movingDuration", "01:55:00"},
    {"distanceRaw", "40.00000"},
    {"averageSpeedRaw", "18.0"},
    {"averageSpeedPaceRaw", "11.966760"},
    {"averageSpeedPace", "12.0"},
    {"averageMovingSpeedRaw", "11.9844"},
    {"averageMovingSpeedPaceRaw", "11.984400"},
    {"averageMovingSpeedPace", "12.0"},
    {"maxSpeedRaw", "17.82"},
    {"maxSpeedPaceRaw", "17.820000"},
    {"maxSpeedPace", "17.8"},
    {"elevationLoss", "300.0"},  // the double nearest 300.005 lies below it
    {"elevationLossUncorr", ""},
    {"elevationLossCorr", "300.0"},
    {"elevationGain", "310"},
    {"elevationGainUncorr", ""},
    {"elevationGainCorr", "310"},
    {"minElevation", "-3.5"},
    {"minElevationUncorr", ""},
    {"minElevationCorr", "-3.5"},
    {"maxElevation", "120.12"},  // an exact tie, to the even digit
    {"maxElevationUncorr", ""},
    {"maxElevationCorr", "120.12"},
    {"elevationCorrected", "true"},
    {"maxHRRaw", "165"},
    {"maxHR", "165"},
    {"averageHRRaw", "140"},
    {"averageHR", "140"},
    {"caloriesRaw", ""},
    {"calories", ""},
    {"vo2max", ""},
    {"aerobicEffect", "2.0"},
    {"anaerobicEffect", ""},
    {"hrZone1Low", ""},
    {"hrZone1Seconds", ""},
    {"hrZone2Low", ""},
    {"hrZone2Seconds", ""},
    {"hrZone3Low", ""},
    {"hrZone3Seconds", ""},
    {"hrZone4Low", ""},
    {"hrZone4Seconds", ""},
    {"hrZone5Low", ""},
    {"hrZone5Seconds", ""},
    {"averageRunCadence", ""},
    {"maxRunCadence", ""},
    {"strideLength", ""},
    {"steps", ""},
    {"averageCadence", "85.0"},
    {"maxCadence", "110"},
    {"strokes", ""},
    {"averageTemperature", "-2.5"},
    {"minTemperature", "-4.0"},
    {"maxTemperature", ""},
    {"device", ""},
    {"gear", ""},
    {"activityTypeKey", "Cycling"},
    {"activityType", "Cycling"},
    {"activityParent", "All activities"},
    {"eventTypeKey", "Race"},
    {"eventType", "race"},
    {"privacy", "public"},
    {"fileFormat", "tcx"},
    {"tz", "America/New_York"},
    {"tzOffset", "-05:00"},
    {"locationName", ""},
    {"startLatitudeRaw", "40.7128"},
    {"startLatitude", "40.712800"},
    {"startLongitudeRaw", "-74.006"},
    {"startLongitude", "-74.006000"},
    {"endLatitudeRaw", ""},
    {"endLatitude", ""},
    {"endLongitudeRaw", ""},
    {"endLongitude", ""},
    {"sampleCount", ""},
};

TEST_F(CsvWriteRecord, WritesEveryColumnOfARun) {
    // Template and expected row are both built from this table, so a column dropped from it would
    // go unnoticed without the count.
    ASSERT_EQ(RUNNING_ROW.size(), 90u);
    LogCapture capture;
    EXPECT_EQ(written(template_of(RUNNING_ROW), running()), record_of(RUNNING_ROW));
    EXPECT_EQ(capture.lines(), "");
}

TEST_F(CsvWriteRecord, ColumnKeysListsTheOfferedColumnsInOrder) {
    ASSERT_EQ(COLUMN_KEYS.size(), RUNNING_ROW.size());
    for (std::size_t i = 0; i < COLUMN_KEYS.size(); ++i) EXPECT_EQ(COLUMN_KEYS[i], RUNNING_ROW[i].key) << i;
}

TEST_F(CsvWriteRecord, WritesEveryColumnOfARide) {
    ASSERT_EQ(CYCLING_ROW.size(), 90u);
    for (std::size_t i = 0; i < CYCLING_ROW.size(); ++i) ASSERT_EQ(CYCLING_ROW[i].key, RUNNING_ROW[i].key);
    Activity ride = cycling();
    ride.extract.gear = "";  // an empty text counts as none
    LogCapture capture;
    EXPECT_EQ(written(template_of(CYCLING_ROW), ride), record_of(CYCLING_ROW));
    EXPECT_EQ(capture.lines(), "");
}

TEST_F(CsvWriteRecord, OnlyTheTemplateColumnsInTheTemplateOrder) {
    // An unknown key keeps its place and gives an empty field, a key named twice is written twice,
    // and tzOffset stays ahead of id although the fixed order offers it later.
    const std::vector<Column> columns = {
        {"tzOffset", "+02:00"}, {"unknownColumn", ""}, {"id", "5123456789"}, {"id", "5123456789"}};
    EXPECT_EQ(written(template_of(columns), running()), record_of(columns));
}

// The pace columns show min/km for types 1 and 3 under parent 17 and for type 2 under parents 1
// and 9; the fallback type 4 under parent 4 shows km/h. A null or empty activityType is no error
// and takes that fallback, but its own key and name stay empty while the parent shows Other. Name
// lookup and title case are separate: new_sport gives New_Sport in one column and, since the names
// lack it, activity_type_new_sport in the other.
const std::vector<EdgeCase> TYPE_CASES = {
    {"a null activityType is type 4 under parent 4, shown as speeds",
     [](Activity& a) { a.summary["activityType"] = nullptr; },
     {{"activityTypeKey", ""},
      {"activityType", ""},
      {"activityParent", "Other"},
      {"averageSpeedPaceRaw", "11.966760"},
      {"averageSpeedPace", "12.0"},
      {"averageMovingSpeedPace", "12.0"},
      {"maxSpeedPaceRaw", "17.820000"}},
     ""},
    {"an empty activityType object likewise, without its members",
     [](Activity& a) { a.summary["activityType"] = Json::object(); },
     {{"activityTypeKey", ""},
      {"activityType", ""},
      {"activityParent", "Other"},
      {"averageSpeedPace", "12.0"}},
     ""},
    {"a null parentTypeId warns with the null text and leaves the parent empty",
     [](Activity& a) {
         // This replaces the whole object. Type 1 shows a pace even though the parent is null, so
         // 05:01 is expected beside the warning, which names the activity by its id.
         a.summary["activityType"] = {{"typeId", 1}, {"typeKey", nullptr}, {"parentTypeId", nullptr}};
     },
     {{"activityTypeKey", ""}, {"activityType", ""}, {"activityParent", ""}, {"averageSpeedPace", "05:01"}},
     "warning Unknown parentType " + std::string(util::NULL_TEXT) +
         " in 5123456789, please tell script author\n"},
    {"an unknown parentTypeId warns with its number text",
     [](Activity& a) { a.summary["activityType"]["parentTypeId"] = 999; },
     {{"activityType", "Running"}, {"activityParent", ""}},
     "warning Unknown parentType 999 in 5123456789, please tell script author\n"},
    {"a parentTypeId written as a double finds its key",
     [](Activity& a) { a.summary["activityType"]["parentTypeId"] = 17.0; },
     {{"activityParent", "All activities"}},
     ""},
    {"type 3 under parent 17 shows paces",
     [](Activity& a) {
         a.summary["activityType"] = {{"typeId", 3}, {"typeKey", "x"}, {"parentTypeId", 17}};
     },
     {{"averageSpeedPaceRaw", "5.013888"}, {"averageSpeedPace", "05:01"}, {"maxSpeedPace", "03:22"}},
     ""},
    {"any type under parent 1 shows paces",
     [](Activity& a) {
         a.summary["activityType"] = {{"typeId", 2}, {"typeKey", "x"}, {"parentTypeId", 1}};
     },
     {{"averageSpeedPace", "05:01"}, {"activityParent", "Running"}},
     ""},
    {"any type under parent 9 shows paces; a parent the names lack shows its key",
     [](Activity& a) {
         // Parent 9 maps to the key activity_type_walking, which the names table does not hold, so
         // the key itself is the expected text. Type 2 shows speeds under parent 17, so the pace
         // is due to the parent.
         a.summary["activityType"] = {{"typeId", 2}, {"typeKey", "x"}, {"parentTypeId", 9}};
     },
     {{"averageSpeedPace", "05:01"}, {"activityParent", "activity_type_walking"}},
     ""},
    {"a type key the names lack shows its lookup key",
     [](Activity& a) { a.summary["activityType"]["typeKey"] = "new_sport"; },
     {{"activityTypeKey", "New_Sport"}, {"activityType", "activity_type_new_sport"}},
     ""},
    {"title case starts again after every uncased character",
     [](Activity& a) { a.summary["activityType"]["typeKey"] = "multi_sport"; },
     {{"activityTypeKey", "Multi_Sport"}},
     ""},
    {"an empty type key text is no key, but still a text to look up",
     [](Activity& a) { a.summary["activityType"]["typeKey"] = ""; },
     {{"activityTypeKey", ""}, {"activityType", "activity_type_"}},
     ""},
    {"a type key that is no text shows nothing",
     [](Activity& a) { a.summary["activityType"]["typeKey"] = 7; },
     {{"activityTypeKey", ""}, {"activityType", ""}},
     ""},
    {"a null eventType leaves both event columns empty",
     [](Activity& a) { a.summary["eventType"] = nullptr; },
     {{"eventTypeKey", ""}, {"eventType", ""}},
     ""},
    {"a null event type key leaves both event columns empty",
     [](Activity& a) { a.summary["eventType"]["typeKey"] = nullptr; },
     {{"eventTypeKey", ""}, {"eventType", ""}},
     ""},
};

// A column can be empty because of a null, an absent member, or a zero that counts as no value.
// Null and absent are not always the same: a null summaryDTO leaves the coordinates to the
// summary, while a missing one is a failure tested further down. The offset of -30 minutes must
// give -00:30, where the hour part is 0 and cannot carry the sign. A beginTimestamp of
// 1591074309000.0 stays a double after 3075000 is added, giving 1591077384000.0.
const std::vector<EdgeCase> VALUE_CASES = {
    {"elevationCorrected true fills the Corr columns",
     [](Activity& a) { a.summary["elevationCorrected"] = true; },
     {{"elevationGain", "48.27"},
      {"elevationGainUncorr", ""},
      {"elevationGainCorr", "48.27"},
      {"elevationCorrected", "true"}},
     ""},
    {"elevationCorrected false fills the Uncorr columns",
     [](Activity& a) { a.summary["elevationCorrected"] = false; },
     {{"elevationGain", "48.27"},
      {"elevationGainUncorr", "48.27"},
      {"elevationGainCorr", ""},
      {"elevationCorrected", "false"}},
     ""},
    {"elevationCorrected null counts as false",
     [](Activity& a) { a.summary["elevationCorrected"] = nullptr; },
     {{"elevationGainUncorr", "48.27"}, {"elevationGainCorr", ""}, {"elevationCorrected", "false"}},
     ""},
    {"a summary without elevationCorrected counts as not corrected",
     [](Activity& a) { a.summary.erase("elevationCorrected"); },
     {{"elevationLossUncorr", "112.34"}, {"elevationLossCorr", ""}, {"elevationCorrected", "false"}},
     ""},
    {"a missing elevation leaves all three of its columns empty",
     [](Activity& a) {
         a.summary["elevationCorrected"] = true;
         a.details["summaryDTO"].erase("minElevation");
     },
     {{"minElevation", ""}, {"minElevationUncorr", ""}, {"minElevationCorr", ""}},
     ""},
    {"zero steps, calories and seconds in a zone give empty columns, not 0",
     [](Activity& a) {
         a.summary["steps"] = 0;
         a.details["summaryDTO"]["calories"] = 0;
         a.extract.hrZones[0] = ZoneSlot{0, 100};
     },
     {{"steps", ""}, {"caloriesRaw", ""}, {"calories", ""}, {"hrZone1Low", "100"}, {"hrZone1Seconds", ""}},
     ""},
    {"a null zone slot leaves both of its columns empty",
     [](Activity& a) { a.extract.hrZones[2] = std::nullopt; },
     {{"hrZone2Seconds", "612"}, {"hrZone3Low", ""}, {"hrZone3Seconds", ""}, {"hrZone4Low", "160"}},
     ""},
    {"a start latitude of 0.0 in the details falls back to the summary's",
     [](Activity& a) {
         a.details["summaryDTO"]["startLatitude"] = 0.0;
         a.summary["startLatitude"] = 47.1;
     },
     {{"startLatitudeRaw", "47.1"}, {"startLatitude", "47.100000"}},
     ""},
    {"0.0 in both leaves the start latitude empty",
     [](Activity& a) {
         a.details["summaryDTO"]["startLatitude"] = 0.0;
         a.summary["startLatitude"] = 0.0;
     },
     {{"startLatitudeRaw", ""}, {"startLatitude", ""}},
     ""},
    {"the details' coordinates win over the summary's",
     [](Activity& a) {
         a.details["summaryDTO"]["startLatitude"] = -33.8688197;
         a.summary["startLatitude"] = 47.1;
     },
     {{"startLatitudeRaw", "-33.8688197"}, {"startLatitude", "-33.868820"}},
     ""},
    {"a null summaryDTO leaves the coordinates to the summary",
     [](Activity& a) { a.details["summaryDTO"] = nullptr; },
     {{"startLatitudeRaw", "47.0"}, {"startLatitude", "47.000000"}, {"endLongitudeRaw", "8.5"}},
     ""},
    {"a start west of Greenwich",
     [](Activity& a) { a.extract = extract_of(at("2020-06-01 22:00:00", -300), 3075.4, 3075); },
     {{"startTimeIso", "2020-06-01T22:00:00-05:00"},
      {"startTime1123", "Mon, 01 Jun 2020 22:00"},
      {"endTimeIso", "2020-06-01T22:51:15-05:00"},
      {"tzOffset", "-05:00"}},
     ""},
    {"half an hour west",
     [](Activity& a) { a.extract = extract_of(at("2019-12-31 23:30:00", -30), 60, 60); },
     {{"tzOffset", "-00:30"}, {"endTime1123", "Tue, 31 Dec 2019 23:31"}},
     ""},
    {"without beginTimestamp the milliseconds are empty, the ISO times are not",
     [](Activity& a) { a.summary.erase("beginTimestamp"); },
     {{"startTimeIso", "2020-06-02T07:05:09+02:00"},
      {"startTimeMillis", ""},
      {"endTimeIso", "2020-06-02T07:56:24+02:00"},
      {"endTimeMillis", ""}},
     ""},
    {"a beginTimestamp written as a double keeps its kind",
     [](Activity& a) { a.summary["beginTimestamp"] = 1591074309000.0; },
     {{"startTimeMillis", "1591074309000.0"}, {"endTimeMillis", "1591077384000.0"}},
     ""},
    {"an elapsed duration of 0 leaves its columns empty",
     [](Activity& a) { a.extract.elapsed_duration = 0.0; },
     {{"elapsedDurationRaw", ""}, {"elapsedDuration", ""}},
     ""},
    {"null or empty detail objects leave their columns empty",
     [](Activity& a) {
         // The emptiness sits at a different depth in each object: null itself, an inner object
         // without formatKey, and an object without timeZone. The three outer keys are still
         // present, which is enough to avoid the missing-member failure. tzOffset is unaffected
         // because it is taken from the extract.
         a.details["accessControlRuleDTO"] = nullptr;
         a.details["metadataDTO"] = {{"fileFormat", Json::object()}};
         a.details["timeZoneUnitDTO"] = Json::object();
     },
     {{"privacy", ""}, {"fileFormat", ""}, {"tz", ""}, {"tzOffset", "+02:00"}},
     ""},
    {"a null metadataDTO leaves the file format empty",
     [](Activity& a) { a.details["metadataDTO"] = nullptr; },
     {{"fileFormat", ""}},
     ""},
    {"an empty device, no gear and samples without a count",
     [](Activity& a) {
         a.extract.device = "";
         a.extract.gear = std::nullopt;
         a.extract.samples = Json::parse(R"({"metricsCount": 0})");
     },
     {{"device", ""}, {"gear", ""}, {"sampleCount", ""}},
     ""},
    {"a text member that is no text shows its value text",
     [](Activity& a) { a.summary["activityName"] = 12; },
     {{"activityName", "12"}},
     ""},
};

TEST_F(CsvWriteRecord, TypesParentsAndTheirNames) {
    check(TYPE_CASES);
}

TEST_F(CsvWriteRecord, EmptyValuesCoordinatesAndTimes) {
    check(VALUE_CASES);
}

TEST_F(CsvWriteRecord, SharedHeaderTextsShowTheLaterColumnUnlessItIsEmpty) {
    struct Case {
        const char* name;
        std::string template_text;
        std::function<void(Activity&)> change;
        std::string row;
    };
    // Both fields under a shared header show one value. In the run, maxHRRaw is 172.0 from the
    // details and maxHR is 172 from the summary, and maxHR is offered later, so it wins in either
    // template order. Erasing maxHR from the summary empties the later column, and the 172.0
    // offered earlier stays. In the last case elevationGainCorr is empty because the run is
    // uncorrected, so 48.27 remains.
    const std::vector<Case> cases = {
        {"the later column's value", "maxHRRaw=HR\nmaxHR=HR\n", [](Activity&) {}, "\"172\",\"172\"\r\n"},
        {"the offering order decides, not the template order", "maxHR=HR\nmaxHRRaw=HR\n", [](Activity&) {},
         "\"172\",\"172\"\r\n"},
        {"the earlier value when the later one is empty", "maxHRRaw=HR\nmaxHR=HR\n",
         [](Activity& a) { a.summary.erase("maxHR"); }, "\"172.0\",\"172.0\"\r\n"},
        {"a Corr column does not hide the plain column it shares a text with",
         "elevationGain=Gain\nelevationGainCorr=Gain\n", [](Activity&) {}, "\"48.27\",\"48.27\"\r\n"},
    };
    for (const auto& c : cases) {
        Activity activity = running();
        c.change(activity);
        EXPECT_EQ(written(c.template_text, activity), c.row) << c.name;
    }
}

TEST_F(CsvWriteRecord, OffersTheColumnsInTheirFixedOrder) {
    // The run with the few columns it leaves empty filled as well, once with
    // uncorrected and once with corrected elevations.
    Activity uncorrected = running();
    uncorrected.summary.update(Json::parse(R"({"averageBikingCadenceInRevPerMinute": 85.0,
        "maxBikingCadenceInRevPerMinute": 110, "strokes": 321})"));
    std::vector<Column> uncorrected_row = RUNNING_ROW;
    for (Column& column : uncorrected_row) {
        if (column.key == "averageCadence") column.text = "85.0";
        if (column.key == "maxCadence") column.text = "110";
        if (column.key == "strokes") column.text = "321";
    }
    Activity corrected = uncorrected;
    corrected.summary["elevationCorrected"] = true;
    std::vector<Column> corrected_row = uncorrected_row;
    for (std::size_t i = 0; i < corrected_row.size(); ++i) {
        // The entry after an Uncorr one is its Corr partner, so i + 1 stays inside the table and
        // the swap moves a text such as 112.34 over. The next pass sees the Corr key, which does
        // not match, so nothing is swapped back.
        if (corrected_row[i].key.ends_with("Uncorr"))
            std::swap(corrected_row[i].text, corrected_row[i + 1].text);
        if (corrected_row[i].key == "elevationCorrected") corrected_row[i].text = "true";
    }

    // Columns that share a header text all show the value offered last. So
    // when the first n columns share one text, the row shows the n-th
    // column's value exactly when no earlier column is offered after it.
    for (const auto& [activity, row] :
         {std::pair{uncorrected, uncorrected_row}, {corrected, corrected_row}}) {
        // Starts empty for each activity and grows by one line per column, so pass n tests the
        // first n + 1 columns together. Two activities are needed because the Corr columns are
        // empty in one row and the Uncorr columns in the other, and an empty column cannot be seen
        // to win.
        std::string template_text;
        for (std::size_t n = 0; n < row.size(); ++n) {
            template_text += row[n].key + "=Same\n";
            // An empty value does not replace one offered earlier, so this column's own text would
            // not be shown. Its line stays in the template for the later passes.
            if (row[n].text.empty()) continue;
            // The n + 1 fields share one header text and so one value. With n = 1 the template
            // holds id and url, and both fields must show the url.
            const std::vector<Column> shown(n + 1, row[n]);
            EXPECT_EQ(written(template_text, activity), record_of(shown)) << row[n].key;
        }
    }
}

TEST_F(CsvWriteRecord, AMissingRequiredMemberFailsBeforeAnyColumn) {
    struct Case {
        const char* name;
        std::function<void(Activity&)> change;
    };
    // What counts for most of these is presence: a null activityType or eventType is accepted in
    // the type cases, but an absent one throws. An activityType object without members is accepted
    // too, while one that has other members but lacks typeId or parentTypeId is not. The
    // activityId given as a text fails because the id must be a number.
    const std::vector<Case> cases = {
        {"activityId", [](Activity& a) { a.summary.erase("activityId"); }},
        {"activityId as a text", [](Activity& a) { a.summary["activityId"] = "5123456789"; }},
        {"activityType", [](Activity& a) { a.summary.erase("activityType"); }},
        {"eventType", [](Activity& a) { a.summary.erase("eventType"); }},
        {"typeId", [](Activity& a) { a.summary["activityType"].erase("typeId"); }},
        {"parentTypeId", [](Activity& a) { a.summary["activityType"].erase("parentTypeId"); }},
        {"summaryDTO", [](Activity& a) { a.details.erase("summaryDTO"); }},
        {"accessControlRuleDTO", [](Activity& a) { a.details.erase("accessControlRuleDTO"); }},
        {"metadataDTO", [](Activity& a) { a.details.erase("metadataDTO"); }},
        {"timeZoneUnitDTO", [](Activity& a) { a.details.erase("timeZoneUnitDTO"); }},
        {"details that are null", [](Activity& a) { a.details = nullptr; }},
    };
    std::vector<Column> empty_row = RUNNING_ROW;
    for (Column& column : empty_row) column.text.clear();
    for (const auto& c : cases) {
        std::filesystem::remove(path("activities.csv"));
        CsvOutput out = CsvOutput::append_to(path("activities.csv"));
        CsvFilter filter(out, write("template.properties", template_of(RUNNING_ROW)));
        Activity activity = running();
        c.change(activity);
        EXPECT_THROW(csv_write_record(filter, activity.extract, activity.summary, activity.details,
                                      ACTIVITY_TYPE_NAME, EVENT_TYPE_NAME, BASE_URL),
                     GarminException)
            << c.name;
        // An output writes each record at once, so an empty file here, with the output still open,
        // shows that no row was written.
        EXPECT_EQ(read("activities.csv"), "") << c.name;
        // The failure left the row as it was: empty.
        filter.write_row();
        // If the failed call had set even the id before it threw, that text would show up in this
        // row.
        EXPECT_EQ(read("activities.csv"), record_of(empty_row)) << c.name;
    }
}

TEST_F(CsvWriteRecord, TheFailureNamesTheActivityAndTheMember) {
    Activity activity = running();
    // The failure is expected although the template asks for id alone, so the required members do
    // not depend on which columns are shown.
    activity.details.erase("summaryDTO");
    CsvOutput out = CsvOutput::append_to(path("activities.csv"));
    CsvFilter filter(out, write("template.properties", "id=Id\n"));
    try {
        csv_write_record(filter, activity.extract, activity.summary, activity.details, ACTIVITY_TYPE_NAME,
                         EVENT_TYPE_NAME, BASE_URL);
        ADD_FAILURE() << "no failure";
    } catch (const GarminException& failure) {
        EXPECT_STREQ(failure.what(), "Activity 5123456789: no member \"summaryDTO\" in its details");
    }
}

TEST_F(CsvWriteRecord, ANumberOfAnotherKindIsAFailureNamingTheMember) {
    struct Case {
        std::function<void(Activity&)> change;
        std::string message;
    };
    // The template names just id, and yet a bad duration or elevationGain fails, so these values
    // are worked out whether or not their columns are shown. The message names the activity, the
    // member, where it was read and the JSON kind found there. When activityId itself is bad there
    // is no number to name, so that message starts without the Activity prefix.
    const std::vector<Case> cases = {
        {[](Activity& a) { a.summary["duration"] = "abc"; },
         "Activity 5123456789: the member \"duration\" in its summary is string, not a number"},
        {[](Activity& a) { a.summary["distance"] = "10 km"; },
         "Activity 5123456789: the member \"distance\" in its summary is string, not a number"},
        {[](Activity& a) { a.summary["beginTimestamp"] = true; },
         "Activity 5123456789: the member \"beginTimestamp\" in its summary is boolean, not a number"},
        {[](Activity& a) { a.details["summaryDTO"]["maxSpeed"] = "fast"; },
         "Activity 5123456789: the member \"maxSpeed\" in its summaryDTO is string, not a number"},
        {[](Activity& a) { a.details["summaryDTO"]["elevationGain"] = Json::array({1}); },
         "Activity 5123456789: the member \"elevationGain\" in its summaryDTO is array, not a number"},
        {[](Activity& a) {
             a.summary["startLatitude"] = "north";
             // The details' latitude would be used first and hide the text in the summary, so it
             // is removed to reach the fallback. The message then names both places.
             a.details["summaryDTO"].erase("startLatitude");
         },
         "Activity 5123456789: the member \"startLatitude\" in its details or summary is string, not a "
         "number"},
        {[](Activity& a) { a.extract.hrZones[0]->secsInZone = "2 min"; },
         "Activity 5123456789: the member \"secsInZone\" in its heart-rate zones is string, not a number"},
        {[](Activity& a) {
             a.extract.samples = Json{{"metricsCount", "many"}};
         },
         "Activity 5123456789: the member \"metricsCount\" in its samples is string, not a number"},
        {[](Activity& a) { a.summary["activityId"] = "5123456789"; },
         "the member \"activityId\" in its summary is string, not a number"},
    };
    for (const auto& c : cases) {
        CsvOutput out = CsvOutput::append_to(path("activities.csv"));
        CsvFilter filter(out, write("template.properties", "id=Id\n"));
        Activity activity = running();
        // The zone case dereferences this optional, which is undefined when it is empty, so the
        // test stops here first.
        ASSERT_TRUE(activity.extract.hrZones[0].has_value());
        c.change(activity);
        try {
            csv_write_record(filter, activity.extract, activity.summary, activity.details, ACTIVITY_TYPE_NAME,
                             EVENT_TYPE_NAME, BASE_URL);
            ADD_FAILURE() << c.message << ": no failure";
        } catch (const DocumentError& failure) {
            EXPECT_EQ(failure.what(), c.message);
        }
    }
}

}  // namespace
}  // namespace kestrix::csv
