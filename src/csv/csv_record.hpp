#pragma once
// One row of "activities.csv": every column the program knows, worked out from
// a newly exported activity and offered to the run's CsvFilter, which keeps
// the columns of the template.

#include <array>
#include <cstdint>
#include <map>
#include <string_view>

#include "csv/csv_filter.hpp"
#include "csv/extract.hpp"
#include "csv/properties.hpp"
#include "util/json.hpp"

namespace kestrix::csv {

// Parent type id to parent type key of the activity types.
inline const std::map<std::int64_t, std::string_view> PARENT_TYPE_ID = {
    {1, "running"},
    {2, "cycling"},
    {4, "other"},
    {9, "walking"},
    {17, "any"},
    {26, "swimming"},
    {29, "fitness_equipment"},
    {144, "diving"},
    {157, "safety"},
    {165, "winter_sports"},
    {206, "team_sports"},
    {219, "racket_sports"},
    {228, "water_sports"},
};

// A column the record can fill: its key in the template, the header text it
// is given where no template names another (the default template's where it
// lists the key), and what it holds, in one line for --list-columns and the
// man page.
struct Column {
    std::string_view key;
    std::string_view header;
    std::string_view meaning;
};

// The ninety columns the record offers, in their fixed order. The headers
// differ from each other, so that a template of all of them keeps every
// column apart (columns sharing a header text share their value).
inline constexpr std::array<Column, 90> COLUMNS = {{
    {"id", "Activity ID", "the activity's number at the service"},
    {"url", "Link", "the address of the activity's page at the service"},
    {"activityName", "Activity Name", "the activity's name"},
    {"description", "Description", "the activity's description"},
    {"startTimeIso", "Start Time", "start, local time with its UTC offset (ISO 8601)"},
    {"startTime1123", "Start Time (RFC 1123)", "start, local time as \"Tue, 02 Jun 2020 07:05\""},
    {"startTimeMillis", "Start Time (ms)", "start, milliseconds since 1970-01-01 UTC"},
    {"startTimeRaw", "Start Time (as sent)", "start, local time as the activity's details give it"},
    {"endTimeIso", "End Time",
     "end (start plus elapsed duration), local time with its UTC offset (ISO 8601)"},
    {"endTime1123", "End Time (RFC 1123)", "end, local time as \"Tue, 02 Jun 2020 07:56\""},
    {"endTimeMillis", "End Time (ms)", "end, milliseconds since 1970-01-01 UTC"},
    {"durationRaw", "Duration (s)", "duration in seconds, to 3 decimals"},
    {"duration", "Duration (h:m:s)", "duration as hh:mm:ss"},
    {"elapsedDurationRaw", "Elapsed Duration (s)", "elapsed duration, pauses included, in seconds"},
    {"elapsedDuration", "Elapsed Duration (h:m:s)", "elapsed duration, pauses included, as hh:mm:ss"},
    {"movingDurationRaw", "Moving Duration (s)", "time in motion in seconds"},
    {"movingDuration", "Moving Duration (h:m:s)", "time in motion as hh:mm:ss"},
    {"distanceRaw", "Distance (km)", "distance in km, to 5 decimals"},
    {"averageSpeedRaw", "Average Speed (km/h)", "average speed in km/h, from the details"},
    {"averageSpeedPaceRaw", "Average Speed (km/h or min/km, decimal)",
     "average speed in km/h, or pace in minutes per km for running and walking, as a decimal"},
    {"averageSpeedPace", "Average Speed (km/h or min/km)",
     "average speed in km/h to 1 decimal, or pace as mm:ss per km for running and walking"},
    {"averageMovingSpeedRaw", "Average Moving Speed (km/h)", "average speed in motion in km/h"},
    {"averageMovingSpeedPaceRaw", "Average Moving Speed (km/h or min/km, decimal)",
     "average speed in motion in km/h, or pace in minutes per km, as a decimal"},
    {"averageMovingSpeedPace", "Average Moving Speed (km/h or min/km)",
     "average speed in motion in km/h to 1 decimal, or pace as mm:ss per km"},
    {"maxSpeedRaw", "Max. Speed (km/h)", "highest speed in km/h"},
    {"maxSpeedPaceRaw", "Max. Speed (km/h or min/km, decimal)",
     "highest speed in km/h, or fastest pace in minutes per km, as a decimal"},
    {"maxSpeedPace", "Max. Speed (km/h or min/km)",
     "highest speed in km/h to 1 decimal, or fastest pace as mm:ss per km"},
    {"elevationLoss", "Elevation Loss (m)", "elevation loss in m, to 2 decimals"},
    {"elevationLossUncorr", "Elevation Loss, Uncorrected (m)",
     "elevation loss in m, only when the service has not corrected the elevation"},
    {"elevationLossCorr", "Elevation Loss, Corrected (m)",
     "elevation loss in m, only when the service has corrected the elevation"},
    {"elevationGain", "Elevation Gain (m)", "elevation gain in m, to 2 decimals"},
    {"elevationGainUncorr", "Elevation Gain, Uncorrected (m)",
     "elevation gain in m, only when the service has not corrected the elevation"},
    {"elevationGainCorr", "Elevation Gain, Corrected (m)",
     "elevation gain in m, only when the service has corrected the elevation"},
    {"minElevation", "Min. Elevation (m)", "lowest elevation in m, to 2 decimals"},
    {"minElevationUncorr", "Min. Elevation, Uncorrected (m)",
     "lowest elevation in m, only when the service has not corrected the elevation"},
    {"minElevationCorr", "Min. Elevation, Corrected (m)",
     "lowest elevation in m, only when the service has corrected the elevation"},
    {"maxElevation", "Max. Elevation (m)", "highest elevation in m, to 2 decimals"},
    {"maxElevationUncorr", "Max. Elevation, Uncorrected (m)",
     "highest elevation in m, only when the service has not corrected the elevation"},
    {"maxElevationCorr", "Max. Elevation, Corrected (m)",
     "highest elevation in m, only when the service has corrected the elevation"},
    {"elevationCorrected", "Elevation Corrected",
     "true when the service has corrected the elevation, else false"},
    {"maxHRRaw", "Max. Heart Rate (bpm, as sent)", "highest heart rate in bpm as the details give it"},
    {"maxHR", "Max. Heart Rate (bpm)", "highest heart rate in bpm, whole"},
    {"averageHRRaw", "Average Heart Rate (bpm, as sent)", "average heart rate in bpm as the details give it"},
    {"averageHR", "Average Heart Rate (bpm)", "average heart rate in bpm, whole"},
    {"caloriesRaw", "Calories (kcal, as sent)", "energy in kcal as the details give it"},
    {"calories", "Calories (kcal)", "energy in kcal, whole"},
    {"vo2max", "VO2max", "the VO2max estimate of the activity"},
    {"aerobicEffect", "Aerobic Training Effect", "aerobic training effect, 0 to 5"},
    {"anaerobicEffect", "Anaerobic Training Effect", "anaerobic training effect, 0 to 5"},
    {"hrZone1Low", "HR Zone 1 Low (bpm)", "lowest heart rate of heart-rate zone 1 in bpm"},
    {"hrZone1Seconds", "Time in HR Zone 1 (s)", "seconds in heart-rate zone 1, whole"},
    {"hrZone2Low", "HR Zone 2 Low (bpm)", "lowest heart rate of heart-rate zone 2 in bpm"},
    {"hrZone2Seconds", "Time in HR Zone 2 (s)", "seconds in heart-rate zone 2, whole"},
    {"hrZone3Low", "HR Zone 3 Low (bpm)", "lowest heart rate of heart-rate zone 3 in bpm"},
    {"hrZone3Seconds", "Time in HR Zone 3 (s)", "seconds in heart-rate zone 3, whole"},
    {"hrZone4Low", "HR Zone 4 Low (bpm)", "lowest heart rate of heart-rate zone 4 in bpm"},
    {"hrZone4Seconds", "Time in HR Zone 4 (s)", "seconds in heart-rate zone 4, whole"},
    {"hrZone5Low", "HR Zone 5 Low (bpm)", "lowest heart rate of heart-rate zone 5 in bpm"},
    {"hrZone5Seconds", "Time in HR Zone 5 (s)", "seconds in heart-rate zone 5, whole"},
    {"averageRunCadence", "Average Run Cadence (spm)", "average running cadence in steps per minute"},
    {"maxRunCadence", "Max. Run Cadence (spm)", "highest running cadence in steps per minute"},
    {"strideLength", "Stride Length (cm)", "average stride length"},
    {"steps", "Steps", "number of steps"},
    {"averageCadence", "Average Bike Cadence (rpm)", "average cycling cadence in revolutions per minute"},
    {"maxCadence", "Max. Bike Cadence (rpm)", "highest cycling cadence in revolutions per minute"},
    {"strokes", "Strokes", "number of strokes (swimming, rowing, paddling)"},
    {"averageTemperature", "Average Temperature (°C)", "average temperature the device measured"},
    {"minTemperature", "Min. Temperature (°C)", "lowest temperature the device measured"},
    {"maxTemperature", "Max. Temperature (°C)", "highest temperature the device measured"},
    {"device", "Device", "the name of the device that recorded the activity"},
    {"gear", "Gear", "the gear (shoes, bike) the activity is linked to"},
    {"activityTypeKey", "Activity Type Key", "the activity type's key in title case, as \"Trail_Running\""},
    {"activityType", "Activity Type", "the activity type's display name"},
    {"activityParent", "Activity Parent", "the display name of the activity type's parent type"},
    {"eventTypeKey", "Event Type Key", "the event type's key in title case, as \"Uncategorized\""},
    {"eventType", "Event Type", "the event type's display name"},
    {"privacy", "Privacy", "who may see the activity, as the service names it (\"private\", ...)"},
    {"fileFormat", "File Format", "the format of the file the device uploaded (\"fit\", ...)"},
    {"tz", "Time Zone", "the time zone of the activity's start (\"Europe/Zurich\")"},
    {"tzOffset", "UTC Offset", "the UTC offset of the activity's start (\"+02:00\")"},
    {"locationName", "Location", "the place name the service gives the activity"},
    {"startLatitudeRaw", "Start Latitude (as sent)", "latitude of the start in degrees, all digits as sent"},
    {"startLatitude", "Start Latitude", "latitude of the start in degrees, to 6 decimals"},
    {"startLongitudeRaw", "Start Longitude (as sent)",
     "longitude of the start in degrees, all digits as sent"},
    {"startLongitude", "Start Longitude", "longitude of the start in degrees, to 6 decimals"},
    {"endLatitudeRaw", "End Latitude (as sent)", "latitude of the end in degrees, all digits as sent"},
    {"endLatitude", "End Latitude", "latitude of the end in degrees, to 6 decimals"},
    {"endLongitudeRaw", "End Longitude (as sent)", "longitude of the end in degrees, all digits as sent"},
    {"endLongitude", "End Longitude", "longitude of the end in degrees, to 6 decimals"},
    {"sampleCount", "Sample Count", "number of samples in the activity's recorded track"},
}};

namespace detail {
constexpr std::array<std::string_view, COLUMNS.size()> keys_of_columns() {
    std::array<std::string_view, COLUMNS.size()> keys{};
    for (std::size_t i = 0; i < COLUMNS.size(); ++i) keys[i] = COLUMNS[i].key;
    return keys;
}
}  // namespace detail

// The column keys of COLUMNS, in the same order.
inline constexpr std::array<std::string_view, COLUMNS.size()> COLUMN_KEYS = detail::keys_of_columns();

// Offers a value for each of the ninety column keys, in their fixed order, to
// csv_filter.set_column and then writes the row with write_row. Every value is
// worked out whether or not its column is active; a value that is missing or
// empty (null, false, 0, "") is offered as nothing, so its column stays empty.
//
// The type id and parent type id are those of the summary's activityType, or
// 4 ("other") for both when it is null or empty; the parent type key comes
// from PARENT_TYPE_ID. An id the table lacks (null included) logs the WARNING
// "Unknown parentType <id> in <activityId>, please tell script author" and
// leaves activityParent empty. Speeds show as pace when either id is in
// USES_PACE. Coordinates come from the details' summaryDTO, else from the
// summary. The url column is garmin_base_url + "/modern/activity/" + the id.
//
// Raises DocumentError, before offering any column, when the summary lacks
// activityId (or it is not a number), activityType or eventType, when a
// non-empty activityType lacks typeId or parentTypeId, or when the details
// lack summaryDTO, accessControlRuleDTO, metadataDTO or timeZoneUnitDTO (each
// may be null). Raises OsError when the row cannot be written.
void csv_write_record(CsvFilter& csv_filter, const ExtractRecord& extract, const Json& activity_summary,
                      const Json& activity_details, const Properties& activity_type_name,
                      const Properties& event_type_name, std::string_view garmin_base_url);

}  // namespace kestrix::csv
