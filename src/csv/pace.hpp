#pragma once
// Speeds as km/h or, for running and walking types, as pace in minutes per
// kilometre.

#include <array>
#include <cstdint>
#include <string>

#include "util/json.hpp"

namespace kestrix::csv {

// Activity type ids whose speeds are shown as pace.
inline constexpr std::array<std::int64_t, 3> USES_PACE = {1, 3, 9};

// True when the type id (a JSON number, or null) is in USES_PACE.
bool uses_pace(const Json& type_id);

// The number text of the double product mps * 3.6: 2.5 gives "9.0".
std::string kmh_from_mps(double mps);

// With k = 3.6 * mps: the pace 60 / k in minutes per kilometre when the type
// id or the parent type id uses pace, else k in km/h. The speed must not be
// zero.
double pace_or_speed_raw(const Json& type_id, const Json& parent_type_id, double mps);

// With k = 3.6 * mps: for pace, the nearest whole seconds per kilometre of
// 3600 / k as "MM:SS" with at least two minute digits ("05:33", "166:40");
// otherwise k as fixed-point text with one decimal ("30.0"). The speed must
// not be zero.
std::string pace_or_speed_formatted(const Json& type_id, const Json& parent_type_id, double mps);

}  // namespace kestrix::csv
