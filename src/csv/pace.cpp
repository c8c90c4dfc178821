#include "csv/pace.hpp"

#include <algorithm>

#include <fmt/format.h>

#include "util/number_text.hpp"

namespace kestrix::csv {

namespace {

bool shows_pace(const Json& type_id, const Json& parent_type_id) {
    return uses_pace(type_id) || uses_pace(parent_type_id);
}

}  // namespace

bool uses_pace(const Json& type_id) {
    if (!type_id.is_number()) return false;
    // JSON compares numbers by value across kinds, so 1.0 matches 1.
    return std::any_of(USES_PACE.begin(), USES_PACE.end(),
                       [&](std::int64_t id) { return type_id == Json(id); });
}

std::string kmh_from_mps(double mps) {
    return util::number_text(mps * 3.6);
}

double pace_or_speed_raw(const Json& type_id, const Json& parent_type_id, double mps) {
    const double kmh = 3.6 * mps;
    return shows_pace(type_id, parent_type_id) ? 60.0 / kmh : kmh;
}

std::string pace_or_speed_formatted(const Json& type_id, const Json& parent_type_id, double mps) {
    const double kmh = 3.6 * mps;
    if (!shows_pace(type_id, parent_type_id)) return util::fixed_point_text(kmh, 1);
    const std::int64_t seconds_per_km = util::nearest_integer(3600.0 / kmh);
    std::int64_t minutes = seconds_per_km / 60;
    std::int64_t seconds = seconds_per_km % 60;
    if (seconds < 0) {  // floor division for the (never expected) negative speed
        seconds += 60;
        --minutes;
    }
    return fmt::format("{:02}:{:02}", minutes, seconds);
}

}  // namespace kestrix::csv
