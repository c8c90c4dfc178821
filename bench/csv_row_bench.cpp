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
    for (const std::string_view column : COLUMN_KEYS) out << column << "=Header of " << column << '\n';
    return path;
}

// One row through csv_write_record, from the documents and the extract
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
    fields.reserve(COLUMN_KEYS.size());
    for (const std::string_view column : COLUMN_KEYS)
        fields.push_back(std::string(column) + " \"value\", 12.345");
    for (auto _ : state) benchmark::DoNotOptimize(csv_record(fields));
}
BENCHMARK(BM_CsvRecord);

}  // namespace
