#pragma once
// Times written as text in track files and in the activity list.

#include <cstdint>
#include <optional>
#include <string_view>

namespace kestrix::local {

// Seconds since 1970 (UTC) of "YYYY-MM-DDTHH:MM:SS" (a space in place of
// the "T" too), with an optional fraction (dropped) and an optional zone:
// "Z", "+hh:mm", "-hh:mm", "+hhmm"; no zone is UTC. Surrounding white space
// is allowed. None for any other text or a date or time that does not exist.
std::optional<std::int64_t> utc_seconds(std::string_view text);

}  // namespace kestrix::local
