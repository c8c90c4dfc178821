// The in-place number texts against slow, plainly correct references: the
// writers' files depend on every digit staying the same.

#include <gtest/gtest.h>

#include <array>
#include <bit>
#include <charconv>
#include <cmath>
#include <cstdint>
#include <limits>
#include <string>
#include <vector>

#include "util/exact_decimal.hpp"
#include "util/number_text.hpp"

namespace kestrix::util {
namespace {

// The exact expansion the long way: 1100 fixed places hold every double's
// binary fraction; the trailing zeros are dropped, one kept after the point.
std::string reference_exact(double value) {
    if (std::isnan(value)) return "nan";
    if (std::isinf(value)) return value < 0 ? "-inf" : "inf";
    std::vector<char> buffer(1500);
    const auto end =
        std::to_chars(buffer.data(), buffer.data() + buffer.size(), value, std::chars_format::fixed, 1100)
            .ptr;
    std::string text(buffer.data(), end);
    const std::size_t last = text.find_last_not_of('0');
    text.resize(text[last] == '.' ? last + 2 : last + 1);
    return text;
}

// The shortest digits laid out with string operations, as a reader would
// write it from the documented rule.
std::string reference_shortest(double value) {
    if (std::isnan(value)) return "nan";
    if (std::isinf(value)) return value < 0 ? "-inf" : "inf";
    if (value == 0.0) return std::signbit(value) ? "-0.0" : "0.0";
    char buffer[40];
    const std::string scientific(
        buffer, std::to_chars(buffer, buffer + sizeof buffer, value, std::chars_format::scientific).ptr);
    const auto e = scientific.find('e');
    const int exponent = std::stoi(scientific.substr(e + 1));
    if (exponent < -4 || exponent >= 16) return scientific;
    const bool negative = value < 0;
    std::string digits;
    for (const char c : scientific.substr(negative ? 1 : 0, e - (negative ? 1 : 0)))
        if (c != '.') digits += c;
    std::string text = negative ? "-" : "";
    if (exponent < 0) return text + "0." + std::string(static_cast<std::size_t>(-exponent - 1), '0') + digits;
    const auto whole = static_cast<std::size_t>(exponent) + 1;
    if (digits.size() <= whole) return text + digits + std::string(whole - digits.size(), '0') + ".0";
    return text + digits.substr(0, whole) + "." + digits.substr(whole);
}

// Values at the edges of each way the texts are made: positions of every
// magnitude, float altitudes and temperatures, the binary places where the
// 64-bit expansion hands over to the long one, and the doubles' extremes.
std::vector<double> edge_values() {
    std::vector<double> values = {
        0.0,
        -0.0,
        1.0,
        -1.0,
        0.5,
        0.1,
        30.0,
        147.2F,
        -12.75F,
        1e22,
        9007199254740992.0,        // 2^53
        9007199254740993.0 - 2.0,  // odd whole number below it
        0x1p-60,
        0x1.8p-60,
        0x1p-61,
        0x1.fffffffffffffp-8,  // 53 bits, 60 places
        0x1.fffffffffffffp-9,  // 53 bits, 61 places
        1.0 - 0x1p-53,
        std::numeric_limits<double>::max(),
        std::numeric_limits<double>::lowest(),
        std::numeric_limits<double>::min(),
        std::numeric_limits<double>::denorm_min(),
        std::numeric_limits<double>::epsilon(),
        std::numeric_limits<float>::max(),
        std::numeric_limits<float>::min(),
        std::numeric_limits<float>::denorm_min(),
        std::numeric_limits<double>::infinity(),
        -std::numeric_limits<double>::infinity(),
        std::numeric_limits<double>::quiet_NaN(),
        1e-5,
        9.999999999999999e-5,
        1e-4,
        9999999999999998.0,
        1e16,
        0.30000000000000004,
    };
    for (const std::int64_t semicircles :
         {std::int64_t{1}, std::int64_t{-1}, std::int64_t{491094191}, std::int64_t{-101580000},
          std::int64_t{2147483647}, std::int64_t{-2147483648}, std::int64_t{1073741824}}) {
        values.push_back(static_cast<double>(semicircles) * 180.0 / 2147483648.0);
    }
    return values;
}

// Many more: every semicircle step of a large stride, and bit patterns of a
// simple generator as doubles and as floats.
std::vector<double> swept_values() {
    std::vector<double> values;
    for (std::int64_t k = -2147483648LL; k <= 2147483647LL; k += 2147483647LL / 5000) {
        values.push_back(static_cast<double>(k) * 180.0 / 2147483648.0);
    }
    std::uint64_t state = 0x9E3779B97F4A7C15ULL;
    for (int i = 0; i < 20000; ++i) {
        state = state * 6364136223846793005ULL + 1442695040888963407ULL;
        values.push_back(std::bit_cast<double>(state));
        values.push_back(std::bit_cast<float>(static_cast<std::uint32_t>(state >> 32)));
        values.push_back(static_cast<double>(static_cast<std::int32_t>(state >> 40)) / 1000.0);
        // Any digits at every magnitude around the positional range.
        const int exponent = static_cast<int>(state % 70) - 16;
        values.push_back(std::ldexp(1.0 + static_cast<double>(state >> 12) * 0x1p-52, exponent));
    }
    return values;
}

TEST(NumberTextsInPlace, ExactExpansionIsTheLongExpansionForEveryValue) {
    for (const auto& values : {edge_values(), swept_values()}) {
        for (const double value : values) {
            const std::string expected = reference_exact(value);
            std::string appended = "x";
            append_exact_decimal(appended, value);
            EXPECT_EQ(appended, "x" + expected);
            ASSERT_EQ(exact_decimal(value), expected) << std::bit_cast<std::uint64_t>(value);
        }
    }
}

TEST(NumberTextsInPlace, ShortestTextIsTheDocumentedLayoutForEveryValue) {
    for (const auto& values : {edge_values(), swept_values()}) {
        for (const double value : values) {
            const std::string expected = reference_shortest(value);
            std::string appended = "x";
            append_number_text(appended, value);
            EXPECT_EQ(appended, "x" + expected);
            ASSERT_EQ(number_text(value), expected) << std::bit_cast<std::uint64_t>(value);
        }
    }
}

TEST(NumberTextsInPlace, IntegersAppendTheirDigits) {
    std::string out = "a";
    append_number_text(out, std::numeric_limits<std::int64_t>::min());
    append_number_text(out, ' ');  // a char is a number here too
    append_number_text(out, std::uint8_t{255});
    append_number_text(out, std::numeric_limits<std::uint64_t>::max());
    EXPECT_EQ(out, "a-92233720368547758083225518446744073709551615");
}

}  // namespace
}  // namespace kestrix::util
