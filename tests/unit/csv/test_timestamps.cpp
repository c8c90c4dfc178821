/*
 * Checks the path of a timestamp from text to output. datetime_from_iso reads a wall-clock time,
 * offset_date_time pairs a local and a GMT text into a time with a fixed offset, and iso_text,
 * almost_rfc_1123_text and format_time write such a time out. add_seconds moves it while the
 * offset stays, and epoch_seconds_from_summary takes a start time out of a JSON summary. The
 * failure tests also fix which kind of exception, or which log line, the caller gets.
 */
#include <gtest/gtest.h>

#include <stdexcept>

#include "csv/timestamps.hpp"
#include "log_capture.hpp"
#include "util/errors.hpp"

namespace kestrix::csv {
namespace {

namespace chrono = std::chrono;
using namespace std::chrono_literals;

// Builds a time straight from calendar fields, without the parser under test. The last argument
// counts microseconds, so half a second is 500000.
LocalDateTime at(int y, unsigned mo, unsigned d, int h, int mi, int s, int us = 0) {
    return LocalDateTime{chrono::local_days{chrono::year{y} / chrono::month{mo} / chrono::day{d}}} +
           chrono::hours{h} + chrono::minutes{mi} + chrono::seconds{s} + chrono::microseconds{us};
}

// Positive minutes lie east of GMT; local is the wall clock and is not shifted by them.
TimeWithOffset with_offset(LocalDateTime local, int minutes) {
    return {local, FixedOffset{chrono::minutes{minutes}}};
}

TEST(DatetimeFromIso, ReadsDateTimeAndFraction) {
    struct Case {
        std::string text;
        LocalDateTime expected;
    };
    // An offset or other text after the seconds is dropped, so Z and +02:00 give the same wall
    // clock. Fraction digits count from the left: .5 is 500000 microseconds and .123 is 123000.
    const std::vector<Case> cases = {
        {"2020-06-02T07:05:09", at(2020, 6, 2, 7, 5, 9)},
        {"2020-06-02 07:05:09", at(2020, 6, 2, 7, 5, 9)},
        {"2020-06-02T07:05:09Z", at(2020, 6, 2, 7, 5, 9)},
        {"2020-06-02T07:05:09+02:00", at(2020, 6, 2, 7, 5, 9)},
        {"2020-06-02 07:05:09.", at(2020, 6, 2, 7, 5, 9)},  // a lone "." is ignored
        {"2020-06-02 07:05:09.x", at(2020, 6, 2, 7, 5, 9)},
        {"2020-06-02 07:05:09.5", at(2020, 6, 2, 7, 5, 9, 500000)},
        {"2020-06-02 07:05:09.123", at(2020, 6, 2, 7, 5, 9, 123000)},
        {"2020-06-02T07:05:09.000001", at(2020, 6, 2, 7, 5, 9, 1)},
        {"2020-06-02 07:05:09.999999Z", at(2020, 6, 2, 7, 5, 9, 999999)},
        {"2020-02-29 23:59:59", at(2020, 2, 29, 23, 59, 59)},
        {"0001-01-01 00:00:00", at(1, 1, 1, 0, 0, 0)},
        {"9999-12-31 23:59:59", at(9999, 12, 31, 23, 59, 59)},
    };
    for (const auto& c : cases) EXPECT_EQ(datetime_from_iso(c.text), c.expected) << c.text;
}

TEST(DatetimeFromIso, TextsThatDoNotMatchAreGarminExceptions) {
    // These break the fixed layout. The match has to begin at the first character, so a leading
    // blank fails, and a month of one digit is not accepted.
    const std::vector<std::string> texts = {
        "",
        "2020-06-02",
        "2020/06/02 07:05:09",
        " 2020-06-02 07:05:09",
        "2020-06-02X07:05:09",
        "2020-06-02T07:05",
        "2020-6-02T07:05:09",
        "2020-06-02T07.05.09",
        "2020-06-02  07:05:09",
        "20200602T070509",
    };
    for (const auto& text : texts) {
        try {
            datetime_from_iso(text);
            ADD_FAILURE() << "no failure for " << text;
        } catch (const GarminException& failure) {
            EXPECT_STREQ(failure.what(), ("Invalid ISO timestamp " + text + ".").c_str());
        }
    }
}

TEST(DatetimeFromIso, FieldsOutOfRangeFailOfAnotherKind) {
    // These have digits in the right places but a value outside the accepted range, and raise
    // std::out_of_range so that a caller can tell the two cases apart. 2021-02-29 fails while
    // 2020-02-29 is read above, and second 60 is refused.
    const std::vector<std::string> texts = {
        "2020-06-02 07:05:09.1234567",  // seven fraction digits
        "0000-01-01 00:00:00",         "2020-00-01 00:00:00", "2020-13-01 00:00:00", "2020-02-30 00:00:00",
        "2021-02-29 00:00:00",         "2020-04-31 00:00:00", "2020-06-00 00:00:00", "2020-06-02 24:00:00",
        "2020-06-02 07:60:00",         "2020-06-02 07:05:60",
    };
    for (const auto& text : texts) {
        try {
            datetime_from_iso(text);
            ADD_FAILURE() << "no failure for " << text;
        } catch (const GarminException&) {
            ADD_FAILURE() << "a GarminException for " << text;
        } catch (const std::out_of_range&) {
        }
    }
}

TEST(OffsetDateTime, OffsetIsLocalMinusGmtInWholeMinutesRoundedDown) {
    struct Case {
        std::string local;
        std::string gmt;
        std::string iso;
        std::int64_t epoch_seconds;
    };
    // 22:00 local against 03:00 GMT the next day is -300 minutes, hence -05:00. 23:30 against
    // midnight is -30 minutes, where the sign has to show although the hours are zero.
    const std::vector<Case> cases = {
        {"2020-06-02 07:05:09", "2020-06-02 05:05:09", "2020-06-02T07:05:09+02:00", 1591074309},
        {"2020-06-01 22:00:00", "2020-06-02 03:00:00", "2020-06-01T22:00:00-05:00", 1591066800},
        {"2019-12-31 23:30:00", "2020-01-01 00:00:00", "2019-12-31T23:30:00-00:30", 1577836800},
        {"2020-06-02 10:35:00", "2020-06-02 05:05:00", "2020-06-02T10:35:00+05:30", 1591074300},
        {"2020-01-01 12:00:00", "2020-01-01 12:00:00", "2020-01-01T12:00:00+00:00", 1577880000},
        {"2020-06-02T07:05:09.5", "2020-06-02T05:05:09.5", "2020-06-02T07:05:09.500000+02:00", 1591074309},
        // a fraction only in the GMT text: -0.1 s rounds down to a whole minute west
        {"2020-06-02 07:05:09", "2020-06-02 07:05:09.1", "2020-06-02T07:05:09-00:01", 1591081569},
    };
    for (const auto& c : cases) {
        const TimeWithOffset time = offset_date_time(c.local, c.gmt);
        EXPECT_EQ(iso_text(time), c.iso) << c.local << " / " << c.gmt;
        // utc() follows from the wall clock and the rounded offset, not from the GMT text: in the
        // last case 07:05:09 with -00:01 gives 07:06:09. The floor drops a fraction such as .5
        // before the comparison.
        EXPECT_EQ(chrono::floor<chrono::seconds>(time.utc()).time_since_epoch().count(), c.epoch_seconds)
            << c.local << " / " << c.gmt;
    }
}

TEST(OffsetDateTime, TimesADayApartAreRefused) {
    // The offset has to stay below a day: 24 h is refused, while 23 h 59 min, or 1439 minutes,
    // passes in the last check.
    EXPECT_THROW(offset_date_time("2020-06-03 07:00:00", "2020-06-02 07:00:00"), GarminException);
    EXPECT_THROW(offset_date_time("bad", "2020-06-02 07:00:00"), GarminException);
    EXPECT_NO_THROW(offset_date_time("2020-06-03 06:59:00", "2020-06-02 07:00:00"));
}

TEST(FixedOffset, IsAConstantOffsetWithoutDaylightSaving) {
    const FixedOffset east{120min};
    EXPECT_EQ(east.utcoffset(), 120min);
    EXPECT_EQ(east.dst(), 0min);
    EXPECT_EQ(FixedOffset{-300min}.utcoffset(), -300min);
    // The limit is the same on both sides of zero. Here it raises std::out_of_range, where
    // offset_date_time reports a GarminException.
    EXPECT_NO_THROW(FixedOffset{1439min});
    EXPECT_THROW(FixedOffset{1440min}, std::out_of_range);
    EXPECT_THROW(FixedOffset{-1440min}, std::out_of_range);
}

TEST(IsoText, MicrosecondsOnlyWhenNotZeroAndAlwaysTheOffset) {
    struct Case {
        TimeWithOffset time;
        std::string text;
    };
    // The fraction has six digits or is left out, and the year is padded to four digits: year 99
    // reads 0099.
    const std::vector<Case> cases = {
        {with_offset(at(2020, 6, 2, 7, 5, 9), 120), "2020-06-02T07:05:09+02:00"},
        {with_offset(at(2020, 6, 2, 7, 5, 9, 500000), 120), "2020-06-02T07:05:09.500000+02:00"},
        {with_offset(at(2020, 6, 2, 7, 5, 9, 1), 120), "2020-06-02T07:05:09.000001+02:00"},
        {with_offset(at(2020, 6, 1, 22, 0, 0), -300), "2020-06-01T22:00:00-05:00"},
        {with_offset(at(2020, 1, 1, 12, 0, 0), 0), "2020-01-01T12:00:00+00:00"},
        {with_offset(at(2019, 12, 31, 23, 30, 0), -30), "2019-12-31T23:30:00-00:30"},
        {with_offset(at(2020, 6, 2, 10, 35, 0), 330), "2020-06-02T10:35:00+05:30"},
        {with_offset(at(99, 3, 4, 5, 6, 7), 1439), "0099-03-04T05:06:07+23:59"},
        {with_offset(at(1, 1, 1, 0, 0, 0), -1439), "0001-01-01T00:00:00-23:59"},
    };
    for (const auto& c : cases) {
        const std::string text = iso_text(c.time);
        EXPECT_EQ(text, c.text);
        EXPECT_EQ(text.substr(text.size() - 6), c.text.substr(c.text.size() - 6));
    }
}

TEST(AlmostRfc1123Text, EnglishNamesWallClockWithoutSecondsOrOffset) {
    struct Case {
        TimeWithOffset time;
        std::string text;
    };
    // The cases cover the seven weekday and the twelve month names. Seconds are cut, not rounded:
    // 23:59:59.999999 stays 23:59 on the same day, and the offset of -300 minutes does not shift
    // it.
    const std::vector<Case> cases = {
        {with_offset(at(2020, 6, 2, 7, 5, 9), 120), "Tue, 02 Jun 2020 07:05"},
        {with_offset(at(2020, 6, 2, 7, 56, 24), 120), "Tue, 02 Jun 2020 07:56"},
        {with_offset(at(2020, 2, 29, 0, 0, 0), 0), "Sat, 29 Feb 2020 00:00"},
        {with_offset(at(2021, 1, 4, 23, 59, 59, 999999), -300), "Mon, 04 Jan 2021 23:59"},
        {with_offset(at(2021, 3, 3, 1, 2, 3), 0), "Wed, 03 Mar 2021 01:02"},
        {with_offset(at(2021, 4, 1, 1, 2, 3), 0), "Thu, 01 Apr 2021 01:02"},
        {with_offset(at(2021, 5, 7, 1, 2, 3), 0), "Fri, 07 May 2021 01:02"},
        {with_offset(at(2021, 7, 4, 1, 2, 3), 0), "Sun, 04 Jul 2021 01:02"},
        {with_offset(at(2021, 8, 1, 1, 2, 3), 0), "Sun, 01 Aug 2021 01:02"},
        {with_offset(at(2021, 9, 1, 1, 2, 3), 0), "Wed, 01 Sep 2021 01:02"},
        {with_offset(at(2021, 10, 1, 1, 2, 3), 0), "Fri, 01 Oct 2021 01:02"},
        {with_offset(at(2021, 11, 1, 1, 2, 3), 0), "Mon, 01 Nov 2021 01:02"},
        {with_offset(at(2021, 12, 31, 1, 2, 3), 0), "Fri, 31 Dec 2021 01:02"},
        {with_offset(at(1, 1, 1, 0, 0, 0), 0), "Mon, 01 Jan 0001 00:00"},
    };
    for (const auto& c : cases) EXPECT_EQ(almost_rfc_1123_text(c.time), c.text) << iso_text(c.time);
}

TEST(FormatTime, KnowsOnlyItsDirectives) {
    const auto time = with_offset(at(2020, 6, 2, 7, 5, 9), 120);
    EXPECT_EQ(format_time(time, "%Y-%d %H:%M:%S %%"), "2020-02 07:05:09 %");
    EXPECT_EQ(format_time(time, ALMOST_RFC_1123), "Tue, 02 Jun 2020 07:05");
    // An unknown directive or a lone percent sign at the end throws instead of being copied into
    // the text.
    EXPECT_THROW(format_time(time, "%c"), std::invalid_argument);
    EXPECT_THROW(format_time(time, "%"), std::invalid_argument);
}

TEST(AddSeconds, MovesAcrossDaysMonthsAndYearsKeepingTheOffset) {
    struct Case {
        std::string start;
        std::int64_t seconds;
        std::string end;
    };
    // 3075 s are 51 min 15 s, taking 07:05:09 to 07:56:24, and -25509 s go back 7 h 5 min 9 s to
    // midnight. The two cases from 28 February differ by the leap year.
    const std::vector<Case> cases = {
        {"2019-12-31T23:59:30-05:00", 45, "2020-01-01T00:00:15-05:00"},
        {"2020-06-02T07:05:09+02:00", 3075, "2020-06-02T07:56:24+02:00"},
        {"2020-02-28T23:59:59+00:00", 1, "2020-02-29T00:00:00+00:00"},
        {"2021-02-28T23:59:59+00:00", 1, "2021-03-01T00:00:00+00:00"},
        {"2020-06-30T12:00:00.250000+05:30", 86400, "2020-07-01T12:00:00.250000+05:30"},
        {"2020-06-02T07:05:09+02:00", 0, "2020-06-02T07:05:09+02:00"},
        {"2020-06-02T07:05:09+02:00", -25509, "2020-06-02T00:00:00+02:00"},
    };
    for (const auto& c : cases) {
        // The start texts carry their offset, which datetime_from_iso ignores.
        const auto local = datetime_from_iso(c.start);
        // The start texts end in an offset of six characters, so the sign is the sixth from the
        // end.
        const int sign = c.start[c.start.size() - 6] == '-' ? -1 : 1;
        // The sign applies to hours and minutes together: -05:00 gives -(5 * 60 + 0) = -300 and
        // +05:30 gives 330.
        const int minutes = sign * (std::stoi(c.start.substr(c.start.size() - 5, 2)) * 60 +
                                    std::stoi(c.start.substr(c.start.size() - 2)));
        EXPECT_EQ(iso_text(add_seconds(with_offset(local, minutes), c.seconds)), c.end) << c.start;
    }
    EXPECT_EQ(almost_rfc_1123_text(add_seconds(with_offset(at(2020, 6, 2, 7, 5, 9), 120), 3075)),
              "Tue, 02 Jun 2020 07:56");
}

TEST(AddSeconds, LeavingTheYearsOneTo9999Fails) {
    EXPECT_THROW(add_seconds(with_offset(at(9999, 12, 31, 23, 59, 59), 0), 1), std::out_of_range);
    EXPECT_THROW(add_seconds(with_offset(at(1, 1, 1, 0, 0, 0), 0), -1), std::out_of_range);
    // INT64_MAX seconds do not fit into 64 bits as microseconds, so the range has to be checked
    // before such a conversion.
    EXPECT_THROW(add_seconds(with_offset(at(2020, 1, 1, 0, 0, 0), 0), INT64_MAX), std::out_of_range);
}

using testing_log::LogCapture;

TEST(EpochSecondsFromSummary, TakesBeginTimestampThenTheStartTexts) {
    struct Case {
        const char* summary;
        std::optional<std::int64_t> seconds;
    };
    // beginTimestamp counts milliseconds and is rounded down: 1591074309999 gives 1591074309, and
    // -1 gives -1. The start texts are cut toward zero instead, so half a second before 1970 gives
    // 0. A beginTimestamp of 0 or null counts as absent, and the start texts take over.
    const std::vector<Case> cases = {
        {R"({"beginTimestamp": 1591074309999})", 1591074309},
        {R"({"beginTimestamp": 1591074309000, "startTimeLocal": "2000-01-01 00:00:00",
             "startTimeGMT": "2000-01-01 00:00:00"})",
         1591074309},
        {R"({"beginTimestamp": -1})", -1},
        {R"({"beginTimestamp": 1591074309999.0})", 1591074309},
        {R"({"startTimeLocal": "2020-06-02 07:05:09.9", "startTimeGMT": "2020-06-02 05:05:09.9"})",
         1591074309},
        {R"({"beginTimestamp": 0, "startTimeLocal": "2020-06-01 22:00:00",
             "startTimeGMT": "2020-06-02 03:00:00"})",
         1591066800},
        {R"({"beginTimestamp": null, "startTimeLocal": "1969-12-31 23:59:59.5",
             "startTimeGMT": "1969-12-31 23:59:59.5"})",
         0},  // toward zero
    };
    // One capture spans the whole table, as a time that is found must log nothing.
    LogCapture capture;
    for (const auto& c : cases)
        EXPECT_EQ(epoch_seconds_from_summary(Json::parse(c.summary)), c.seconds) << c.summary;
    EXPECT_EQ(capture.lines(), "");
}

TEST(EpochSecondsFromSummary, WithoutATimeLogsAndGivesNothing) {
    struct Case {
        const char* summary;
        std::string log;
    };
    // Both start texts are needed when beginTimestamp is absent or 0, and an empty one does not
    // count. A summary without activityId is logged as None.
    const std::vector<Case> cases = {
        {R"({"activityId": 5123456789})", "info No timestamp found in activity 5123456789\n"},
        {R"({"activityId": 7, "startTimeLocal": "2020-06-02 07:05:09"})",
         "info No timestamp found in activity 7\n"},
        {R"({"activityId": 8, "beginTimestamp": 0, "startTimeGMT": ""})",
         "info No timestamp found in activity 8\n"},
        {R"({})", "info No timestamp found in activity None\n"},
    };
    for (const auto& c : cases) {
        // A new capture for each case keeps earlier lines out of the comparison below.
        LogCapture capture;
        EXPECT_EQ(epoch_seconds_from_summary(Json::parse(c.summary)), std::nullopt) << c.summary;
        EXPECT_EQ(capture.lines(), c.log) << c.summary;
    }
}

}  // namespace
}  // namespace kestrix::csv
