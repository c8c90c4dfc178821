#pragma once
// Local date and time.

#include <ctime>

namespace kestrix::util {

// The calendar fields of a moment in the local time zone.
std::tm local_time(std::time_t when);

}  // namespace kestrix::util
