/*
 * Checks the text of a duration in whole seconds against a table with cases on both sides of zero
 * and of one day.
 */
#include <gtest/gtest.h>

#include "csv/durations.hpp"

namespace kestrix::csv {
namespace {

TEST(HhmmssFromSeconds, FillsBelowADayAndNamesDaysAbove) {
    struct Case {
        std::int64_t seconds;
        std::string text;
    };
    // Days are rounded down, so the rest stays at or above zero: -86401 is -2 days plus 86399 s,
    // hence 23:59:59. Hours are padded to two digits only without a day part.
    const std::vector<Case> cases = {
        {0, "00:00:00"},
        {59, "00:00:59"},
        {3661, "01:01:01"},
        {36000, "10:00:00"},
        {86399, "23:59:59"},
        {3012, "00:50:12"},
        {3075, "00:51:15"},
        {2990, "00:49:50"},
        {86400, "1 day, 0:00:00"},
        {90061, "1 day, 1:01:01"},
        {172800, "2 days, 0:00:00"},
        {359999, "4 days, 3:59:59"},
        {-1, "-1 day, 23:59:59"},
        {-86400, "-1 day, 0:00:00"},
        {-86401, "-2 days, 23:59:59"},
        {8640000, "100 days, 0:00:00"},
    };
    for (const auto& c : cases) EXPECT_EQ(hhmmss_from_seconds(c.seconds), c.text) << c.seconds;
}

}  // namespace
}  // namespace kestrix::csv
