#pragma once
// The duration text of the progress line and the duration columns.

#include <cstdint>
#include <string>

namespace kestrix::csv {

// "H:MM:SS" zero-filled to eight characters below a day ("00:00:59",
// "10:00:00"); from a day on, "<d> day, " or "<d> days, " before an unfilled
// "H:MM:SS" ("1 day, 0:00:00", "2 days, 0:00:00"). Negative seconds count
// whole days down and the rest up: -1 gives "-1 day, 23:59:59".
std::string hhmmss_from_seconds(std::int64_t seconds);

}  // namespace kestrix::csv
