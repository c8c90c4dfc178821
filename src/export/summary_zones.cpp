/*
 * Fills the heart-rate zones from numbered members of the activity summary; slots count from 0 and
 * names from 1, so slot 0 reads "hrTimeInZone_1".
 */
#include "export/summary_zones.hpp"

#include <string>

#include "util/presence.hpp"

namespace kestrix::exporter {

csv::HrZones zones_from_summary(const Json& summary) {
    csv::HrZones zones{};
    for (std::size_t i = 0; i < zones.size(); ++i) {
        const std::string key = "hrTimeInZone_" + std::to_string(i + 1);
        if (util::present(key, summary)) zones[i] = csv::ZoneSlot{summary[key], Json(nullptr)};
    }
    return zones;
}

}  // namespace kestrix::exporter
