#pragma once
// Local date and time, and the monotonic clock that times the run.

#include <ctime>

namespace kestrix::util {

// The calendar fields of a moment in the local time zone.
std::tm local_time(std::time_t when);

// Seconds on the steady clock, from an unspecified start: only differences
// between two readings mean anything.
double monotonic_seconds();

}  // namespace kestrix::util
