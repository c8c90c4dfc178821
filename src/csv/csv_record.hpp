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

// The ninety column keys the record offers, in their fixed order.
inline constexpr std::array<std::string_view, 90> COLUMN_KEYS = {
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
