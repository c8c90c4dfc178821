#pragma once
// Heart-rate zones from the activity summary, for the key route, whose host
// does not serve the zone list.

#include "csv/extract.hpp"
#include "util/json.hpp"

namespace kestrix::exporter {

// Zone n's seconds from the summary's "hrTimeInZone_<n>" when present; the
// summary names no boundaries, so every zone's boundary stays empty. A zone
// the summary lacks is an empty slot.
csv::HrZones zones_from_summary(const Json& summary);

}  // namespace kestrix::exporter
