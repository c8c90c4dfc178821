/*
 * Checks the conversion of a speed in metres per second to km/h or to minutes per kilometre, and
 * the choice between them. The activity's type id or its parent's can select pace; otherwise the
 * result is km/h. Raw results are compared mostly through trunc6 and formatted ones as text, and
 * the last test searches for a speed that lands on a rounding tie.
 */
#include <gtest/gtest.h>

#include <cmath>

#include "csv/coordinates.hpp"
#include "csv/pace.hpp"
#include "util/number_text.hpp"

namespace kestrix::csv {
namespace {

using util::nearest_integer;
using util::number_text;

const Json RUNNING = 1;
const Json RUNNING_PARENT = 17;  // "any": the parent of running types is not what makes them pace
const Json CYCLING = 2;
const Json CYCLING_PARENT = 17;

TEST(KmhFromMps, IsTheNumberTextOfTheProduct) {
    struct Case {
        double mps;
        std::string text;
    };
    const std::vector<Case> cases = {
        {2.5, "9.0"},         {3.0, "10.8"},      {2.78, "10.008"}, {5, "18.0"},
        {3.3241, "11.96676"}, {3.329, "11.9844"}, {4.95, "17.82"},  {8.333333333333334, "30.000000000000004"},
    };
    for (const auto& c : cases) EXPECT_EQ(kmh_from_mps(c.mps), c.text) << number_text(c.mps);
}

TEST(UsesPace, TypeIdsOneThreeAndNine) {
    struct Case {
        Json type_id;
        bool pace;
    };
    // Numbers match by value, so 1.0 counts as 1, but the string "1" and null do not.
    const std::vector<Case> cases = {
        {Json(1), true},  {Json(3), true},   {Json(9), true},  {Json(1.0), true}, {Json::parse("9"), true},
        {Json(2), false}, {Json(17), false}, {Json(4), false}, {Json(), false},   {Json("1"), false},
    };
    for (const auto& c : cases) EXPECT_EQ(uses_pace(c.type_id), c.pace) << c.type_id.dump();
}

TEST(PaceOrSpeedRaw, PaceForPaceTypesElseKmh) {
    struct Case {
        const char* name;
        Json type_id;
        Json parent_type_id;
        double mps;
        std::string trunc6_text;
    };
    // Pace is 60 / (3.6 v) minutes: 3.3241 m/s is 11.96676 km/h and so 5.013888 min/km.
    const std::vector<Case> cases = {
        {"running average", RUNNING, RUNNING_PARENT, 3.3241, "5.013888"},
        {"cycling average", CYCLING, CYCLING_PARENT, 3.3241, "11.966760"},
        {"running moving", RUNNING, RUNNING_PARENT, 3.329, "5.006508"},
        {"running max", RUNNING, RUNNING_PARENT, 4.95, "3.367003"},
        {"cycling max", CYCLING, CYCLING_PARENT, 4.95, "17.820000"},
        {"run at 2.778", RUNNING, RUNNING_PARENT, 2.778, "5.999520"},
        {"pace by the parent", Json(200), Json(9), 2.778, "5.999520"},
        {"no type", Json(), Json(), 2.5, "9.000000"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(trunc6(pace_or_speed_raw(c.type_id, c.parent_type_id, c.mps)), c.trunc6_text) << c.name;
    }
    // Six decimals would hide a change in the last bits, so this result is compared as an exact
    // double.
    EXPECT_EQ(pace_or_speed_raw(RUNNING, RUNNING_PARENT, 2.778), 5.999520038396929);
}

TEST(PaceOrSpeedFormatted, MinutesAndSecondsOrOneDecimal) {
    struct Case {
        Json type_id;
        Json parent_type_id;
        double mps;
        std::string text;
    };
    // Seconds are rounded, and minutes run past 59 without an hour part: 0.1 m/s takes 10000 s,
    // hence 166:40. Type 4 with parent 9 gets its pace from the parent alone: 1000 s, or 16:40.
    const std::vector<Case> cases = {
        {RUNNING, RUNNING_PARENT, 2.5, "06:40"},
        {RUNNING, RUNNING_PARENT, 3.0, "05:33"},  // 333.33 s
        {RUNNING, RUNNING_PARENT, 2.7777777777777777, "06:00"},
        {RUNNING, RUNNING_PARENT, 0.1, "166:40"},
        {RUNNING, RUNNING_PARENT, 3.3241, "05:01"},
        {RUNNING, RUNNING_PARENT, 3.329, "05:00"},
        {RUNNING, RUNNING_PARENT, 4.95, "03:22"},
        {Json(3), Json(4), 10.0, "01:40"},
        {Json(4), Json(9), 1.0, "16:40"},
        {CYCLING, CYCLING_PARENT, 8.333333333333334, "30.0"},
        {CYCLING, CYCLING_PARENT, 5.0, "18.0"},
        {CYCLING, CYCLING_PARENT, 2.0416666666666665, "7.3"},  // k is the double nearest 7.35, below it
        {CYCLING, CYCLING_PARENT, 3.3241, "12.0"},
        {CYCLING, CYCLING_PARENT, 4.95, "17.8"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(pace_or_speed_formatted(c.type_id, c.parent_type_id, c.mps), c.text)
            << c.type_id.dump() << " at " << number_text(c.mps);
    }
}

// A speed whose seconds per kilometre, 3600 / (3.6 v), come out as exactly
// `seconds` in double arithmetic; searched near the real quotient.
std::optional<double> speed_with_exact_seconds_per_km(double seconds) {
    constexpr int ULPS = 2048;
    double v = 1000.0 / seconds;
    // Goes 2048 neighbouring doubles down first, so that the upward scan covers both sides of the
    // quotient.
    for (int i = 0; i < ULPS; ++i) v = std::nextafter(v, 0.0);
    // Steps toward 1.0 go up only while v is below 1, so seconds has to lie above 1000; 3600.5
    // starts near 0.2777.
    for (int i = 0; i < 2 * ULPS; ++i, v = std::nextafter(v, 1.0)) {
        if (3600.0 / (3.6 * v) == seconds) return v;
    }
    return std::nullopt;
}

TEST(PaceOrSpeedFormatted, TiesOfSecondsPerKilometreGoToEven) {
    // No speed near it gives exactly 3599.5 s/km, so that tie is covered by
    // NearestInteger; 3600.5 s/km comes from a real speed.
    const auto v = speed_with_exact_seconds_per_km(3600.5);
    ASSERT_TRUE(v) << "no speed gives exactly 3600.5 s/km";
    // Rounding half up would give 3601 s, or 60:01. The next check has its even neighbour above
    // the tie, so the pair also rules out rounding half down.
    EXPECT_EQ(pace_or_speed_formatted(RUNNING, RUNNING_PARENT, *v), "60:00");
    EXPECT_EQ(nearest_integer(3599.5), 3600);
}

}  // namespace
}  // namespace kestrix::csv
