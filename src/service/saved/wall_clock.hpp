#pragma once
// Moments on the wall clock as the state folder's documents and the
// service's Retry-After header spell them.

#include <chrono>
#include <optional>
#include <string>
#include <string_view>

namespace kestrix::service {

using WallTime = std::chrono::system_clock::time_point;

// "2026-12-16T07:00:00Z": the moment in UTC, to the second.
std::string utc_text(WallTime when);

// The moment of a text that utc_text made, or nothing for any other text.
std::optional<WallTime> from_utc_text(std::string_view text);

// The moment a Retry-After value names, counted from `now`, read as the waits
// for data read it (retry_after_seconds): a number of seconds, or an HTTP
// date. Nothing for any other value, or for one more than a day away.
std::optional<WallTime> retry_after_end(std::string_view value, WallTime now);

// "2026-12-16 08:00 CET": the moment in the local time zone, for people.
std::string local_text(WallTime when);

}  // namespace kestrix::service
