// Number and time texts must not change under a locale whose decimal point
// is a comma and whose day and month names are German.

#include <gtest/gtest.h>

#include <clocale>
#include <cstdio>
#include <functional>
#include <locale>
#include <stdexcept>

#include "csv/coordinates.hpp"
#include "csv/csv_output.hpp"
#include "csv/durations.hpp"
#include "csv/pace.hpp"
#include "csv/properties.hpp"
#include "csv/timestamps.hpp"
#include "util/number_text.hpp"

namespace kestrix::csv {
namespace {

using util::fixed_point_text;
using util::number_text;
using util::rounded_to_decimals;

constexpr const char* GERMAN = "de_DE.UTF-8";

class UnderGermanLocale : public testing::Test {
protected:
    void SetUp() override {
        // Only the test tools' install makes it (scripts/install-deps --test), as it changes the machine.
        if (std::setlocale(LC_ALL, GERMAN) == nullptr)
            GTEST_SKIP() << "the locale " << GERMAN
                         << " is missing; scripts/install-deps --test generates it";
        try {
            std::locale::global(std::locale(GERMAN));
        } catch (const std::runtime_error& failure) {
            FAIL() << "the C++ locale " << GERMAN << " is missing: " << failure.what();
        }
        // Make sure the locale really is in effect, or the test proves nothing.
        char probe[16];
        std::snprintf(probe, sizeof probe, "%.1f", 1.5);
        ASSERT_STREQ(probe, "1,5") << "the locale did not take effect";
    }

    void TearDown() override {
        std::setlocale(LC_ALL, "C");
        std::locale::global(std::locale::classic());
    }
};

TimeWithOffset start() {
    return offset_date_time("2020-02-29 07:05:09.5", "2020-02-29 05:35:09.5");
}

TEST_F(UnderGermanLocale, NumberAndTimeTextsStayTheSame) {
    struct Case {
        const char* name;
        std::function<std::string()> text;
        std::string expected;
    };
    const std::vector<Case> cases = {
        {"number text positional", [] { return number_text(2.7 * 3.6); }, "9.72"},
        {"number text exponent", [] { return number_text(1.5e-05); }, "1.5e-05"},
        {"number text large", [] { return number_text(1.2345678901234568e16); }, "1.2345678901234568e+16"},
        {"number text integer", [] { return number_text(Json::parse("1591074309000")); }, "1591074309000"},
        {"rounded", [] { return number_text(rounded_to_decimals(1234.5678, 3)); }, "1234.568"},
        {"rounded tie", [] { return number_text(rounded_to_decimals(0.125, 2)); }, "0.12"},
        {"fixed point", [] { return fixed_point_text(5.0123456, 5); }, "5.01235"},
        {"fixed point large", [] { return fixed_point_text(1234567.891, 2); }, "1234567.89"},
        {"fixed point zero decimals", [] { return fixed_point_text(-0.4, 0); }, "-0"},
        {"trunc6", [] { return trunc6(-122.1234567); }, "-122.123457"},
        {"kmh", [] { return kmh_from_mps(2.78); }, "10.008"},
        {"speed", [] { return pace_or_speed_formatted(2, 17, 2.0416666666666665); }, "7.3"},
        {"pace", [] { return pace_or_speed_formatted(1, 17, 3.0); }, "05:33"},
        {"duration", [] { return hhmmss_from_seconds(90061); }, "1 day, 1:01:01"},
        {"ISO text", [] { return iso_text(start()); }, "2020-02-29T07:05:09.500000+01:30"},
        {"RFC 1123 text", [] { return almost_rfc_1123_text(start()); }, "Sat, 29 Feb 2020 07:05"},
        {"end time", [] { return iso_text(add_seconds(start(), 3075)); }, "2020-02-29T07:56:24.500000+01:30"},
        {"CSV record",
         [] {
             return csv_record(std::vector<std::string>{"1.5", "a\"b"});
         },
         "\"1.5\",\"a\"\"b\"\r\n"},
        {"properties", [] { return load_properties("\xc2\xa0k = \"1,5\"\xe3\x80\x80").at("k"); }, "1,5"},
    };
    for (const auto& c : cases) EXPECT_EQ(c.text(), c.expected) << c.name;
}

}  // namespace
}  // namespace kestrix::csv
