/*
 * Checks that a date is accepted only as four, two and two ASCII digits joined by hyphens, and
 * only if that day exists.
 */
#include <gtest/gtest.h>

#include <string>

#include "util/calendar_date.hpp"

namespace kestrix::util {
namespace {

TEST(CalendarDate, RealDaysInTheOneForm) {
    // 2000 is a leap year because 400 divides it; 1900, refused below, is not.
    for (const std::string date :
         {"2026-01-01", "2026-12-31", "2024-02-29", "2000-02-29", "2026-04-30", "0001-01-01", "9999-12-31"}) {
        EXPECT_TRUE(is_calendar_date(date)) << date;
    }
}

TEST(CalendarDate, DaysThatDoNotExistAndOtherForms) {
    // "+026-01-05" has the right length, so counting characters is not enough. The full-width
    // digits must not pass for ASCII ones.
    for (const std::string text :
         {"2026-02-30",     "2026-02-29",  "1900-02-29",       "2026-04-31", "2026-13-01",
          "2026-00-10",     "2026-01-00",  "2026-01-32",       "",           "2026-1-05",
          "2026-01-5",      "26-01-05",    "20260105",         "2026/01/05", "05.01.2026",
          "2026-01-05 ",    " 2026-01-05", "2026-01-05T00:00", "+026-01-05", "2026-0a-05",
          "２０２６-01-05", "today"}) {
        EXPECT_FALSE(is_calendar_date(text)) << text;
    }
}

}  // namespace
}  // namespace kestrix::util
