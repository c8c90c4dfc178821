#pragma once
// The key route's row without a details request: the details members that the
// CSV record reads, taken from the list's summary where it has a member of the
// same meaning.

#include <array>
#include <optional>
#include <string>
#include <string_view>

#include "util/json.hpp"

namespace kestrix::csv {

// A details member the CSV record reads and the summary's member of the same
// meaning.
struct SummarySource {
    std::string_view container;       // the details' object that holds it; empty: the details themselves
    std::string_view member;          // the member there
    std::string_view summary_member;  // the summary's member of the same meaning
    std::string_view summary_inner;   // within that object, when not empty
};

// Every details member the record reads that the list's summary also
// carries. Units are the same on both sides unless a line says otherwise.
// One more pair is not the summary's but the run's: metadataDTO's fileFormat
// {formatKey} is the format of the original file the run downloaded (see
// details_from_summary).
// clang-format off
inline constexpr std::array<SummarySource, 22> SUMMARY_SOURCES = {{
    // The same wall-clock time, written "2026-10-30 16:38:17" in the list and
    // "2026-10-30T16:38:17.0" in the details; startTimeRaw shows it as written.
    {"summaryDTO", "startTimeLocal", "startTimeLocal", ""},
    {"summaryDTO", "elapsedDuration", "elapsedDuration", ""},            // seconds
    {"summaryDTO", "movingDuration", "movingDuration", ""},              // seconds
    {"summaryDTO", "averageSpeed", "averageSpeed", ""},                  // m/s
    {"summaryDTO", "maxSpeed", "maxSpeed", ""},                          // m/s
    {"summaryDTO", "elevationGain", "elevationGain", ""},                // metres
    {"summaryDTO", "elevationLoss", "elevationLoss", ""},
    {"summaryDTO", "minElevation", "minElevation", ""},
    {"summaryDTO", "maxElevation", "maxElevation", ""},
    {"summaryDTO", "maxHR", "maxHR", ""},                                // beats per minute
    {"summaryDTO", "averageHR", "averageHR", ""},
    {"summaryDTO", "calories", "calories", ""},                          // kilocalories
    {"summaryDTO", "trainingEffect", "aerobicTrainingEffect", ""},
    {"summaryDTO", "anaerobicTrainingEffect", "anaerobicTrainingEffect", ""},
    // Steps per minute on both sides, but worked out by the list and by the
    // details each on its own: the service may round them apart.
    {"summaryDTO", "averageRunCadence", "averageRunningCadenceInStepsPerMinute", ""},
    {"summaryDTO", "maxRunCadence", "maxRunningCadenceInStepsPerMinute", ""},
    // Degrees; the details may carry more digits than the list.
    {"summaryDTO", "startLatitude", "startLatitude", ""},
    {"summaryDTO", "startLongitude", "startLongitude", ""},
    {"summaryDTO", "endLatitude", "endLatitude", ""},
    {"summaryDTO", "endLongitude", "endLongitude", ""},
    {"accessControlRuleDTO", "typeKey", "privacy", "typeKey"},
    {"", "locationName", "locationName", ""},
}};
// clang-format on

// The record's columns whose details member neither the summary nor the run
// has (the moving speed, the stride, the temperatures and the time zone's
// name): on the key route only a details request fills them.
inline constexpr std::array<std::string_view, 8> DETAILS_ONLY_COLUMNS = {
    "averageMovingSpeedRaw",  "averageMovingSpeedPaceRaw",
    "averageMovingSpeedPace", "strideLength",
    "averageTemperature",     "minTemperature",
    "maxTemperature",         "tz"};

// A stand-in for the activity's details, made from its summary by
// SUMMARY_SOURCES, for the CSV record: summaryDTO, accessControlRuleDTO,
// metadataDTO and timeZoneUnitDTO are always objects, and a member whose
// summary member is missing is left out. The one value that comes from what
// the run holds instead, the format of the original file it downloaded
// ("fit", say), becomes metadataDTO's fileFormat {formatKey} when given.
Json details_from_summary(const Json& summary, const std::optional<std::string>& file_format = std::nullopt);

}  // namespace kestrix::csv
