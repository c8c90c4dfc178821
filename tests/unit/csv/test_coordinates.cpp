#include <gtest/gtest.h>

#include <limits>
#include <stdexcept>

#include "csv/coordinates.hpp"
#include "util/number_text.hpp"

namespace kestrix::csv {
namespace {

using util::fixed_point_text;
using util::number_text;

TEST(Trunc6, RoundsTheMillionfoldTowardNegativeInfinity) {
    struct Case {
        double x;
        std::string text;
    };
    const std::vector<Case> cases = {
        {47.1234567, "47.123456"},
        {-122.1234567, "-122.123457"},  // rounded down, away from zero
        {51.5, "51.500000"},
        {8.2, "8.199999"},    // 8.2 * 1e6 is 8199999.999999999
        {1.005, "1.004999"},  // 1.005 * 1e6 is 1004999.9999999999
        {-0.0000001, "-0.000001"},
        {47.3768866, "47.376886"},
        {-122.3320708, "-122.332071"},
        {0.0, "0.000000"},
        {-0.0, "0.000000"},
        {0.0000009, "0.000000"},
        {-1.0, "-1.000000"},
        {180.0, "180.000000"},
        {5.013888888888889, "5.013888"},
    };
    for (const auto& c : cases) EXPECT_EQ(trunc6(c.x), c.text) << number_text(c.x);
}

TEST(Trunc6, NonFiniteProductsAreRefused) {
    for (const double x : {std::numeric_limits<double>::infinity(), -std::numeric_limits<double>::infinity(),
                           std::numeric_limits<double>::quiet_NaN(), 1e303}) {
        EXPECT_THROW(trunc6(x), std::out_of_range) << number_text(x);
    }
}

TEST(Trunc6, LargeValuesKeepEveryDigitOfTheProduct) {
    // Beyond 2^63 the product is whole; its exact digits are those of the
    // fixed-point text with 0 decimals.
    const double x = 1e17;
    const std::string digits = fixed_point_text(x * 1000000.0, 0);
    EXPECT_EQ(trunc6(x), digits.substr(0, digits.size() - 6) + "." + digits.substr(digits.size() - 6));
    EXPECT_EQ(trunc6(x), "99999999999999991.611392");  // 1e23 is not a double
}

}  // namespace
}  // namespace kestrix::csv
