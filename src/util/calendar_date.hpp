#pragma once
// Local calendar dates written as "YYYY-MM-DD".

#include <string_view>

namespace kestrix::util {

// True for exactly four digits, "-", two digits, "-", two digits naming a day
// that exists in the Gregorian calendar ("2024-02-29" yes, "2026-02-30" no).
// Such texts order as their dates do, so they are compared as texts.
bool is_calendar_date(std::string_view text);

}  // namespace kestrix::util
