// The cost of one full CSV row: 90 columns worked out from an activity's
// documents with the number, rounding and time texts, offered to CsvFilter and
// written as one record.

#include <benchmark/benchmark.h>

#include <array>
#include <cstdio>
#include <fstream>
#include <string>

#include <fcntl.h>

#include "csv/coordinates.hpp"
#include "csv/csv_filter.hpp"
#include "csv/csv_output.hpp"
#include "csv/csv_record.hpp"
#include "csv/durations.hpp"
#include "csv/pace.hpp"
#include "csv/properties.hpp"
#include "csv/timestamps.hpp"
#include "util/number_text.hpp"
#include "util/presence.hpp"

namespace {

using kestrix::Json;
using namespace kestrix::csv;
using namespace kestrix::util;
using kestrix::util::present;

// Every column key the program knows, in the order the record offers them.
constexpr std::array<const char*, 90> COLUMNS = {
    "id",
    "url",
    "activityName",
    "description",
    "startTimeIso",
    "startTime1123",
    "startTimeMillis",
    "startTimeRaw",
    "endTimeIso",
    "endTime1123",
    "endTimeMillis",
    "durationRaw",
    "duration",
    "elapsedDurationRaw",
    "elapsedDuration",
    "movingDurationRaw",
    "movingDuration",
    "distanceRaw",
    "averageSpeedRaw",
    "averageSpeedPaceRaw",
    "averageSpeedPace",
    "averageMovingSpeedRaw",
    "averageMovingSpeedPaceRaw",
    "averageMovingSpeedPace",
    "maxSpeedRaw",
    "maxSpeedPaceRaw",
    "maxSpeedPace",
    "elevationLoss",
    "elevationLossUncorr",
    "elevationLossCorr",
    "elevationGain",
    "elevationGainUncorr",
    "elevationGainCorr",
    "minElevation",
    "minElevationUncorr",
    "minElevationCorr",
    "maxElevation",
    "maxElevationUncorr",
    "maxElevationCorr",
    "elevationCorrected",
    "maxHRRaw",
    "maxHR",
    "averageHRRaw",
    "averageHR",
    "caloriesRaw",
    "calories",
    "vo2max",
    "aerobicEffect",
    "anaerobicEffect",
    "hrZone1Low",
    "hrZone1Seconds",
    "hrZone2Low",
    "hrZone2Seconds",
    "hrZone3Low",
    "hrZone3Seconds",
    "hrZone4Low",
    "hrZone4Seconds",
    "hrZone5Low",
    "hrZone5Seconds",
    "averageRunCadence",
    "maxRunCadence",
    "strideLength",
    "steps",
    "averageCadence",
    "maxCadence",
    "strokes",
    "averageTemperature",
    "minTemperature",
    "maxTemperature",
    "device",
    "gear",
    "activityTypeKey",
    "activityType",
    "activityParent",
    "eventTypeKey",
    "eventType",
    "privacy",
    "fileFormat",
    "tz",
    "tzOffset",
    "locationName",
    "startLatitudeRaw",
    "startLatitude",
    "startLongitudeRaw",
    "startLongitude",
    "endLatitudeRaw",
    "endLatitude",
    "endLongitudeRaw",
    "endLongitude",
    "sampleCount",
};

const Json SUMMARY = Json::parse(R"({
    "activityId": 5123456789, "activityName": "Morning \"Tempo\" Run, hills", "description": "Easy, then fast",
    "startTimeLocal": "2020-06-02 07:05:09", "startTimeGMT": "2020-06-02 05:05:09",
    "beginTimestamp": 1591074309000, "duration": 3012.3456, "distance": 10012.5, "averageSpeed": 3.3241,
    "maxHR": 172.0, "averageHR": 150.5, "vO2MaxValue": 52.0, "steps": 9120, "elevationCorrected": false,
    "activityType": {"typeId": 1, "typeKey": "running", "parentTypeId": 17},
    "eventType": {"typeKey": "uncategorized"}, "startLatitude": 47.3768866, "startLongitude": 8.541694
})");

const Json DTO = Json::parse(R"({
    "startTimeLocal": "2020-06-02T07:05:09.0", "elapsedDuration": 3075.4, "movingDuration": 2990.0,
    "averageSpeed": 3.3241, "averageMovingSpeed": 3.329, "maxSpeed": 4.95, "elevationLoss": 112.345,
    "elevationGain": 48.26999999, "minElevation": 21.4, "maxElevation": 87.0, "maxHR": 172.0, "averageHR": 151,
    "calories": 612.0, "trainingEffect": 3.2999999523162842, "anaerobicTrainingEffect": 0.8,
    "averageRunCadence": 162.34375, "maxRunCadence": 182.0, "strideLength": 1.0857, "averageTemperature": 24.0,
    "minTemperature": 21.0, "maxTemperature": 28.0, "startLatitude": 47.3768866, "startLongitude": -122.3320708,
    "endLatitude": 47.3770012, "endLongitude": -122.3311234
})");

const Json DETAILS = Json{{"summaryDTO", DTO}};

const Json ZONES = Json::parse(R"([
    {"zoneLowBoundary": 100, "secsInZone": 120.5}, {"zoneLowBoundary": 120, "secsInZone": 612.4},
    {"zoneLowBoundary": 140, "secsInZone": 1500.0}, {"zoneLowBoundary": 160, "secsInZone": 700.2},
    {"zoneLowBoundary": 175, "secsInZone": 79.9}
])");

std::string template_file() {
    std::string path = "/tmp/kestrix_csv_row_bench.properties";
    std::ofstream out(path, std::ios::binary);
    for (const char* column : COLUMNS) out << column << "=Header of " << column << '\n';
    return path;
}

std::string rounded(const Json& value, int decimals) {
    return number_text(rounded_to_decimals(value, decimals));
}

void offer_columns(CsvFilter& filter, const Properties& type_names) {
    const TimeWithOffset start = offset_date_time(SUMMARY["startTimeLocal"].get_ref<const std::string&>(),
                                                  SUMMARY["startTimeGMT"].get_ref<const std::string&>());
    const Json& elapsed = DTO["elapsedDuration"];
    const std::int64_t elapsed_seconds = nearest_integer(elapsed);
    const TimeWithOffset end = add_seconds(start, elapsed_seconds);
    const Json& type = SUMMARY["activityType"];
    const Json& type_id = type["typeId"];
    const Json& parent_id = type["parentTypeId"];
    const std::string start_iso = iso_text(start);

    filter.set_column("id", number_text(SUMMARY["activityId"]));
    filter.set_column("url",
                      "https://connect.garmin.com/modern/activity/" + number_text(SUMMARY["activityId"]));
    filter.set_column("activityName", SUMMARY["activityName"].get_ref<const std::string&>());
    filter.set_column("description", SUMMARY["description"].get_ref<const std::string&>());
    filter.set_column("startTimeIso", start_iso);
    filter.set_column("startTime1123", almost_rfc_1123_text(start));
    filter.set_column("startTimeMillis", number_text(SUMMARY["beginTimestamp"]));
    filter.set_column("startTimeRaw", DTO["startTimeLocal"].get_ref<const std::string&>());
    filter.set_column("endTimeIso", iso_text(end));
    filter.set_column("endTime1123", almost_rfc_1123_text(end));
    filter.set_column("endTimeMillis",
                      number_text(SUMMARY["beginTimestamp"].get<std::int64_t>() + 1000 * elapsed_seconds));
    filter.set_column("durationRaw", rounded(SUMMARY["duration"], 3));
    filter.set_column("duration", hhmmss_from_seconds(nearest_integer(SUMMARY["duration"])));
    filter.set_column("elapsedDurationRaw", rounded(elapsed, 3));
    filter.set_column("elapsedDuration", hhmmss_from_seconds(elapsed_seconds));
    filter.set_column("movingDurationRaw", rounded(DTO["movingDuration"], 3));
    filter.set_column("movingDuration", hhmmss_from_seconds(nearest_integer(DTO["movingDuration"])));
    filter.set_column("distanceRaw", fixed_point_text(SUMMARY["distance"].get<double>() / 1000, 5));
    filter.set_column("averageSpeedRaw", kmh_from_mps(DTO["averageSpeed"].get<double>()));
    const double average = SUMMARY["averageSpeed"].get<double>();
    filter.set_column("averageSpeedPaceRaw", trunc6(pace_or_speed_raw(type_id, parent_id, average)));
    filter.set_column("averageSpeedPace", pace_or_speed_formatted(type_id, parent_id, average));
    const double moving = DTO["averageMovingSpeed"].get<double>();
    filter.set_column("averageMovingSpeedRaw", kmh_from_mps(moving));
    filter.set_column("averageMovingSpeedPaceRaw", trunc6(pace_or_speed_raw(type_id, parent_id, moving)));
    filter.set_column("averageMovingSpeedPace", pace_or_speed_formatted(type_id, parent_id, moving));
    const double max_speed = DTO["maxSpeed"].get<double>();
    filter.set_column("maxSpeedRaw", kmh_from_mps(max_speed));
    filter.set_column("maxSpeedPaceRaw", trunc6(pace_or_speed_raw(type_id, parent_id, max_speed)));
    filter.set_column("maxSpeedPace", pace_or_speed_formatted(type_id, parent_id, max_speed));
    const bool corrected = present("elevationCorrected", SUMMARY);
    for (const char* key : {"elevationLoss", "elevationGain", "minElevation", "maxElevation"}) {
        const std::string text = rounded(DTO[key], 2);
        const std::string name = key;
        filter.set_column(name, text);
        filter.set_column(name + "Uncorr", corrected ? std::string() : text);
        filter.set_column(name + "Corr", corrected ? text : std::string());
    }
    filter.set_column("elevationCorrected", corrected ? "true" : "false");
    filter.set_column("maxHRRaw", number_text(DTO["maxHR"]));
    filter.set_column("maxHR", fixed_point_text(SUMMARY["maxHR"], 0));
    filter.set_column("averageHRRaw", number_text(DTO["averageHR"]));
    filter.set_column("averageHR", fixed_point_text(SUMMARY["averageHR"], 0));
    filter.set_column("caloriesRaw", number_text(DTO["calories"]));
    filter.set_column("calories", fixed_point_text(DTO["calories"], 0));
    filter.set_column("vo2max", number_text(SUMMARY["vO2MaxValue"]));
    filter.set_column("aerobicEffect", rounded(DTO["trainingEffect"], 2));
    filter.set_column("anaerobicEffect", rounded(DTO["anaerobicTrainingEffect"], 2));
    static const std::array<std::string, 5> ZONE_LOW = {"hrZone1Low", "hrZone2Low", "hrZone3Low",
                                                        "hrZone4Low", "hrZone5Low"};
    static const std::array<std::string, 5> ZONE_SECONDS = {
        "hrZone1Seconds", "hrZone2Seconds", "hrZone3Seconds", "hrZone4Seconds", "hrZone5Seconds"};
    for (std::size_t i = 0; i < ZONE_LOW.size(); ++i) {
        filter.set_column(ZONE_LOW[i], number_text(ZONES[i]["zoneLowBoundary"]));
        filter.set_column(ZONE_SECONDS[i], fixed_point_text(ZONES[i]["secsInZone"], 0));
    }
    filter.set_column("averageRunCadence", rounded(DTO["averageRunCadence"], 2));
    filter.set_column("maxRunCadence", number_text(DTO["maxRunCadence"]));
    filter.set_column("strideLength", rounded(DTO["strideLength"], 2));
    filter.set_column("steps", number_text(SUMMARY["steps"]));
    filter.set_column("averageCadence", std::nullopt);
    filter.set_column("maxCadence", std::nullopt);
    filter.set_column("strokes", std::nullopt);
    filter.set_column("averageTemperature", number_text(DTO["averageTemperature"]));
    filter.set_column("minTemperature", number_text(DTO["minTemperature"]));
    filter.set_column("maxTemperature", number_text(DTO["maxTemperature"]));
    filter.set_column("device", "Forerunner 945 12.20");
    filter.set_column("gear", "Pegasus 37");
    filter.set_column("activityTypeKey", "Running");
    filter.set_column("activityType", value_if_found_else_key(type_names, "activity_type_running"));
    filter.set_column("activityParent", value_if_found_else_key(type_names, "activity_type_any"));
    filter.set_column("eventTypeKey", "Uncategorized");
    filter.set_column("eventType", value_if_found_else_key(type_names, "uncategorized"));
    filter.set_column("privacy", "private");
    filter.set_column("fileFormat", "fit");
    filter.set_column("tz", "Europe/Zurich");
    filter.set_column("tzOffset", std::string_view(start_iso).substr(start_iso.size() - 6));
    filter.set_column("locationName", "Z\xc3\xbcrich");
    for (const char* key : {"startLatitude", "startLongitude", "endLatitude", "endLongitude"}) {
        const auto value = kestrix::util::from_activities_or_detail(key, SUMMARY, DETAILS, "summaryDTO");
        const std::string name = key;
        filter.set_column(name + "Raw", value ? number_text(*value) : std::string());
        filter.set_column(name, value ? trunc6(value->get<double>()) : std::string());
    }
    filter.set_column("sampleCount", number_text(Json(3075)));
}

void BM_CsvRow(benchmark::State& state) {
    const int null_fd = ::open("/dev/null", O_WRONLY | O_CLOEXEC);
    if (null_fd < 0) {
        state.SkipWithError("cannot open /dev/null");
        return;
    }
    CsvOutput out(null_fd, "/dev/null");
    CsvFilter filter(out, template_file());
    const Properties type_names = load_properties(
        "activity_type_running = Running\nactivity_type_any = All\nuncategorized = Uncategorized\n");
    for (auto _ : state) {
        offer_columns(filter, type_names);
        filter.write_row();
    }
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_CsvRow);

// The same row through csv_write_record, from the documents and the extract
// record as the activity processing hands them over.
void BM_CsvWriteRecord(benchmark::State& state) {
    const int null_fd = ::open("/dev/null", O_WRONLY | O_CLOEXEC);
    if (null_fd < 0) {
        state.SkipWithError("cannot open /dev/null");
        return;
    }
    CsvOutput out(null_fd, "/dev/null");
    CsvFilter filter(out, template_file());
    const Properties type_names = load_properties(
        "activity_type_running = Running\nactivity_type_any = All\nuncategorized = Uncategorized\n");
    Json details = DETAILS;
    details["locationName"] = "Z\xc3\xbcrich";
    details["accessControlRuleDTO"] = {{"typeKey", "private"}};
    details["metadataDTO"] = {{"fileFormat", {{"formatKey", "fit"}}}};
    details["timeZoneUnitDTO"] = {{"timeZone", "Europe/Zurich"}};
    const TimeWithOffset start = offset_date_time(SUMMARY["startTimeLocal"].get_ref<const std::string&>(),
                                                  SUMMARY["startTimeGMT"].get_ref<const std::string&>());
    ExtractRecord extract{start,
                          DTO["elapsedDuration"],
                          3075,
                          add_seconds(start, 3075),
                          "Forerunner 945 12.20",
                          Json{{"metricsCount", 3075}},
                          "Pegasus 37",
                          HR_ZONES_EMPTY};
    for (std::size_t i = 0; i < extract.hrZones.size(); ++i)
        extract.hrZones[i] = ZoneSlot{ZONES[i]["secsInZone"], ZONES[i]["zoneLowBoundary"]};
    for (auto _ : state) {
        csv_write_record(filter, extract, SUMMARY, details, type_names, type_names,
                         "https://connect.garmin.com");
    }
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_CsvWriteRecord);

// The record formatting alone, for 90 fields of typical length.
void BM_CsvRecord(benchmark::State& state) {
    std::vector<std::string> fields;
    fields.reserve(COLUMNS.size());
    for (const char* column : COLUMNS) fields.push_back(std::string(column) + " \"value\", 12.345");
    for (auto _ : state) benchmark::DoNotOptimize(csv_record(fields));
}
BENCHMARK(BM_CsvRecord);

}  // namespace
