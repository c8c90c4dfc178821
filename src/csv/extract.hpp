#pragma once
// The extract record: the values computed for one downloaded activity by the
// activity processing and read by the CSV record.

#include <array>
#include <cstdint>
#include <optional>
#include <string>

#include "csv/timestamps.hpp"
#include "util/json.hpp"

namespace kestrix::csv {

// One heart-rate zone as the zone list gives it.
struct ZoneSlot {
    Json secsInZone;
    Json zoneLowBoundary;
    bool operator==(const ZoneSlot&) const = default;
};

// Zones 1 to 5, in this order; an empty slot is a zone the service left out.
using HrZones = std::array<std::optional<ZoneSlot>, 5>;

inline const HrZones HR_ZONES_EMPTY{};

struct ExtractRecord {
    TimeWithOffset start_time_with_offset;
    Json elapsed_duration;         // seconds, integer or double as the document has it
    std::int64_t elapsed_seconds;  // elapsed_duration to the nearest integer
    TimeWithOffset end_time_with_offset;
    std::optional<std::string> device;
    std::optional<Json> samples;  // the samples document, when looked up
    std::optional<std::string> gear;
    HrZones hrZones = HR_ZONES_EMPTY;
};

}  // namespace kestrix::csv
