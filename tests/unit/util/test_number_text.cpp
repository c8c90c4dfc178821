#include <gtest/gtest.h>

#include <limits>
#include <optional>
#include <stdexcept>

#include "util/number_text.hpp"

namespace kestrix::util {
namespace {

TEST(NumberText, IntegersAreTheirDigits) {
    struct Case {
        Json value;
        std::string text;
    };
    const std::vector<Case> cases = {
        {Json(0), "0"},
        {Json(5), "5"},
        {Json(3600), "3600"},
        {Json(-42), "-42"},
        {Json::parse("1591074309000"), "1591074309000"},
        {Json::parse("5123456789"), "5123456789"},
        {Json::parse("18446744073709551615"), "18446744073709551615"},
        {Json::parse("-9223372036854775808"), "-9223372036854775808"},
    };
    for (const auto& c : cases) EXPECT_EQ(number_text(c.value), c.text) << c.value.dump();
    EXPECT_EQ(number_text(7), "7");
    EXPECT_EQ(number_text(-7L), "-7");
    EXPECT_EQ(number_text(7U), "7");
}

TEST(NumberText, DoublesAreShortestRoundTripDigitsInTwoLayouts) {
    struct Case {
        double value;
        std::string text;
    };
    const std::vector<Case> cases = {
        // positional, at least one digit after the point
        {9.0, "9.0"},
        {10.8, "10.8"},
        {0.0001, "0.0001"},
        {123456789.0, "123456789.0"},
        {9999999999999998.0, "9999999999999998.0"},
        {0.0, "0.0"},
        {-0.0, "-0.0"},
        {5.0, "5.0"},
        {0.1, "0.1"},
        {-2.5, "-2.5"},
        {123.456, "123.456"},
        {0.00012345, "0.00012345"},
        {1234567890123456.7, "1234567890123456.8"},
        // exponent, at least two exponent digits
        {1e-05, "1e-05"},
        {1.5e-05, "1.5e-05"},
        {1e16, "1e+16"},
        {1.2345678901234568e16, "1.2345678901234568e+16"},
        {9.999e-05, "9.999e-05"},
        {-1.5e-07, "-1.5e-07"},
        {1e22, "1e+22"},
        {1e100, "1e+100"},
        {5e-324, "5e-324"},
        {1.7976931348623157e308, "1.7976931348623157e+308"},
        // no rounding beyond the double's own
        {2.7 * 3.6, "9.72"},
        {8.333333333333334 * 3.6, "30.000000000000004"},
        {0.1 + 0.2, "0.30000000000000004"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(number_text(c.value), c.text) << c.text;
        EXPECT_EQ(number_text(Json(c.value)), c.text) << c.text;
    }
}

TEST(NumberText, TheKindOfAJsonNumberDecides) {
    EXPECT_EQ(number_text(Json::parse("5")), "5");
    EXPECT_EQ(number_text(Json::parse("5.0")), "5.0");
    EXPECT_EQ(number_text(Json::parse("5e0")), "5.0");
    EXPECT_EQ(number_text(Json::parse("172.0")), "172.0");
}

TEST(NumberText, NonNumbersAreRefused) {
    for (const char* json : {"\"5\"", "null", "true", "[]", "{}"}) {
        EXPECT_THROW(number_text(Json::parse(json)), std::invalid_argument) << json;
    }
}

TEST(SizeText, WholeMebibytesElseBytes) {
    struct Case {
        std::uint64_t bytes;
        std::string text;
    };
    const std::vector<Case> cases = {
        {0, "0 bytes"},
        {100, "100 bytes"},
        {std::uint64_t{1} << 20, "1 MiB"},
        {(std::uint64_t{1} << 20) + 1, "1048577 bytes"},
        {std::uint64_t{16} << 30, "16384 MiB"},
    };
    for (const auto& c : cases) EXPECT_EQ(size_text(c.bytes), c.text) << c.bytes;
}

TEST(ValueText, ShowsTextsNumbersAndNull) {
    struct Case {
        Json value;
        std::string text;
    };
    const std::vector<Case> cases = {
        {Json("Morning Run"), "Morning Run"}, {Json(17), "17"},     {Json(2.5), "2.5"},
        {Json(), std::string(NULL_TEXT)},     {Json(true), "true"},
    };
    for (const auto& c : cases) EXPECT_EQ(value_text(c.value), c.text) << c.value.dump();
}

TEST(RoundedToDecimals, RoundsTheExactBinaryValueTiesToEven) {
    struct Case {
        double value;
        int decimals;
        std::string text;  // the number text of the result
    };
    const std::vector<Case> cases = {
        {2.675, 2, "2.67"},  // the double nearest 2.675 lies below it
        {0.125, 2, "0.12"},  // an exact tie goes to the even digit
        {0.375, 2, "0.38"},
        {1234.5678, 3, "1234.568"},
        {3600.0, 3, "3600.0"},
        {1799.9996, 3, "1800.0"},
        {3012.3456, 3, "3012.346"},
        {3075.4, 3, "3075.4"},
        {2990.0, 3, "2990.0"},
        {112.345, 2, "112.34"},
        {48.26999999, 2, "48.27"},
        {21.4, 2, "21.4"},
        {87.0, 2, "87.0"},
        {3.2999999523162842, 2, "3.3"},
        {0.8, 2, "0.8"},
        {162.34375, 2, "162.34"},
        {1.0857, 2, "1.09"},
        {2.5, 0, "2.0"},
        {3.5, 0, "4.0"},
        {-0.001, 2, "-0.0"},
        {-2.675, 2, "-2.67"},
        {1e20, 2, "1e+20"},
        {1.5e-05, 3, "0.0"},
    };
    for (const auto& c : cases) {
        const std::string name = number_text(c.value) + " to " + std::to_string(c.decimals);
        EXPECT_EQ(number_text(rounded_to_decimals(c.value, c.decimals)), c.text) << name;
        EXPECT_EQ(number_text(rounded_to_decimals(Json(c.value), c.decimals)), c.text) << name;
    }
}

TEST(RoundedToDecimals, IntegersStayIntegers) {
    EXPECT_EQ(number_text(rounded_to_decimals(Json(3600), 3)), "3600");
    EXPECT_EQ(number_text(rounded_to_decimals(Json(-7), 0)), "-7");
    EXPECT_EQ(rounded_to_decimals(3600, 3), 3600);
    EXPECT_TRUE(rounded_to_decimals(Json(3600), 3).is_number_integer());
    EXPECT_THROW(rounded_to_decimals(Json("1.5"), 1), std::invalid_argument);
}

TEST(NearestInteger, TiesGoToEven) {
    struct Case {
        double value;
        std::int64_t nearest;
    };
    const std::vector<Case> cases = {
        {0.5, 0},
        {1.5, 2},
        {2.5, 2},
        {3599.5, 3600},
        {3600.5, 3600},
        {3012.3456, 3012},
        {3075.4, 3075},
        {2990.0, 2990},
        {3.5, 4},
        {-0.5, 0},
        {-1.5, -2},
        {-2.5, -2},
        {-2.6, -3},
        {0.49999999999999994, 0},
        {4503599627370497.0, 4503599627370497},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(nearest_integer(c.value), c.nearest) << number_text(c.value);
        EXPECT_EQ(nearest_integer(Json(c.value)), c.nearest) << number_text(c.value);
    }
}

TEST(NearestInteger, IntegersStayAndOutOfRangeFails) {
    EXPECT_EQ(nearest_integer(Json(3075)), 3075);
    EXPECT_EQ(nearest_integer(Json::parse("1591074309000")), 1591074309000);
    EXPECT_THROW(nearest_integer(1e19), std::out_of_range);
    EXPECT_THROW(nearest_integer(Json::parse("18446744073709551615")), std::out_of_range);
    EXPECT_THROW(nearest_integer(Json(nullptr)), std::invalid_argument);
}

TEST(FixedPointText, ExactlyNDecimalsTiesToEven) {
    struct Case {
        double value;
        int decimals;
        std::string text;
    };
    const std::vector<Case> cases = {
        {150.5, 0, "150"},
        {151.5, 0, "152"},
        {171.99, 0, "172"},
        {172.0, 0, "172"},
        {612.4, 0, "612"},
        {-0.4, 0, "-0"},  // the sign stays when every digit shown is zero
        {-0.5, 0, "-0"},
        {-1.5, 0, "-2"},
        {7.35, 1, "7.3"},  // the double nearest 7.35 lies below it
        {0.25, 1, "0.2"},
        {0.05, 1, "0.1"},
        {10.0, 5, "10.00000"},
        {5.0123456, 5, "5.01235"},
        {10012.5 / 1000, 5, "10.01250"},
        {5000.0 / 1000, 3, "5.000"},
        {12345.6789 / 1000, 3, "12.346"},
        {1e16, 1, "10000000000000000.0"},
        {1e-7, 3, "0.000"},
        // beyond 40 decimals: the exact binary value of 0.1, then zeros
        {0.1, 60, "0.100000000000000005551115123125782702118158340454101562500000"},
    };
    for (const auto& c : cases) {
        const std::string name = number_text(c.value) + " with " + std::to_string(c.decimals);
        EXPECT_EQ(fixed_point_text(c.value, c.decimals), c.text) << name;
        EXPECT_EQ(fixed_point_text(Json(c.value), c.decimals), c.text) << name;
    }
}

TEST(FixedPointText, IntegersAreTakenAsDoubles) {
    EXPECT_EQ(fixed_point_text(Json(172), 0), "172");
    EXPECT_EQ(fixed_point_text(Json(151), 2), "151.00");
    EXPECT_EQ(fixed_point_text(Json(-3), 1), "-3.0");
    EXPECT_THROW(fixed_point_text(Json("1"), 0), std::invalid_argument);
    EXPECT_THROW(fixed_point_text(1.0, -1), std::invalid_argument);
}

TEST(ParseWholeNumber, SignedDecimalDigitsClampedToTheRange) {
    constexpr long long MAX = std::numeric_limits<long long>::max();
    struct Case {
        std::string text;
        std::optional<long long> number;
    };
    const std::vector<Case> cases = {
        {"0", 0},
        {"42", 42},
        {"+7", 7},
        {"-3", -3},
        {"007", 7},
        {"-0", 0},
        {"9223372036854775807", MAX},
        {"9223372036854775808", MAX},
        {"99999999999999999999999", MAX},
        {"-99999999999999999999999", -MAX},
        {"", std::nullopt},
        {"+", std::nullopt},
        {"-", std::nullopt},
        {" 5", std::nullopt},
        {"5 ", std::nullopt},
        {"5.0", std::nullopt},
        {"1_000", std::nullopt},
        {"0x10", std::nullopt},
        {"+-1", std::nullopt},
        {"٣", std::nullopt},  // digits of other scripts are not decimal digits here
    };
    for (const auto& c : cases) EXPECT_EQ(parse_whole_number(c.text), c.number) << c.text;
}

TEST(ParseDecimalNumber, DigitsWithAtMostOnePointAndNoSign) {
    struct Case {
        std::string text;
        std::optional<double> number;
    };
    const std::vector<Case> cases = {
        {"0", 0.0},
        {"2", 2.0},
        {"0.25", 0.25},
        {".5", 0.5},
        {"3.", 3.0},
        {"007.50", 7.5},
        {"0.01", 0.01},
        {"", std::nullopt},
        {".", std::nullopt},
        {"-1", std::nullopt},
        {"+1", std::nullopt},
        {"1e3", std::nullopt},
        {"1.2.3", std::nullopt},
        {" 1", std::nullopt},
        {"1 ", std::nullopt},
        {"1,5", std::nullopt},
        {"inf", std::nullopt},
        {"nan", std::nullopt},
        {"0x1p3", std::nullopt},
        {"٣", std::nullopt},
    };
    for (const auto& c : cases) EXPECT_EQ(parse_decimal_number(c.text), c.number) << c.text;
}

}  // namespace
}  // namespace kestrix::util
