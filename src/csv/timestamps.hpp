#pragma once
// Times with a fixed offset from UTC, read from the service's timestamp texts
// and written as ISO and ALMOST_RFC_1123 texts. Only fixed offsets occur, so no
// time-zone database is involved; every text is independent of the locale.

#include <chrono>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "util/json.hpp"

namespace kestrix::csv {

// A date (years 1 to 9999) and a wall-clock time to the microsecond, without
// an offset.
using LocalDateTime = std::chrono::local_time<std::chrono::microseconds>;

// A time zone that is always a fixed number of whole minutes east of UTC
// (negative west of Greenwich) and never shifts for daylight saving.
class FixedOffset {
public:
    // Raises std::out_of_range unless the offset is less than a day either way.
    explicit FixedOffset(std::chrono::minutes offset);

    std::chrono::minutes utcoffset() const noexcept { return offset_; }
    std::chrono::minutes dst() const noexcept { return std::chrono::minutes{0}; }

    bool operator==(const FixedOffset&) const = default;

private:
    std::chrono::minutes offset_;
};

// A wall-clock time together with its offset from UTC.
struct TimeWithOffset {
    LocalDateTime local;
    FixedOffset offset;

    // The same instant in UTC: the wall-clock time minus the offset.
    std::chrono::sys_time<std::chrono::microseconds> utc() const;

    bool operator==(const TimeWithOffset&) const = default;
};

// strftime-style format of the "Start Time" columns in RFC 1123 manner, but
// without seconds and offset: "Tue, 02 Jun 2020 07:05".
inline constexpr std::string_view ALMOST_RFC_1123 = "%a, %d %b %Y %H:%M";

// Reads "YYYY-MM-DD", "T" or a blank, "HH:MM:SS" and an optional "." with
// digits from the start of text; whatever follows is ignored ("Z",
// "+02:00"). A fraction is filled to microseconds on the right. Raises
// GarminException "Invalid ISO timestamp <text>." when the text does not
// match, and std::out_of_range for a match whose fields name no real time or
// whose fraction has more than six digits.
LocalDateTime datetime_from_iso(std::string_view text);

// The local wall-clock time with the offset local minus GMT, in whole minutes
// rounded down. Raises as datetime_from_iso, and GarminException when the two
// texts lie a day or more apart.
TimeWithOffset offset_date_time(std::string_view local_text, std::string_view gmt_text);

// The time moved by whole seconds across days, months and years, keeping its
// offset. Raises std::out_of_range when the year leaves 1 to 9999.
TimeWithOffset add_seconds(const TimeWithOffset& time, std::int64_t seconds);

// "YYYY-MM-DDTHH:MM:SS", ".ffffff" only when the microseconds are not 0, and
// the offset "+HH:MM" or "-HH:MM" ("+" for zero): "2020-06-02T07:05:09+02:00".
std::string iso_text(const TimeWithOffset& time);

// The wall-clock time in a strftime-style format with English names whatever
// the locale. Knows %a, %b, %d, %H, %M, %S, %Y and %%; raises
// std::invalid_argument for any other directive.
std::string format_time(const TimeWithOffset& time, std::string_view format);

// format_time with ALMOST_RFC_1123.
std::string almost_rfc_1123_text(const TimeWithOffset& time);

// Whole seconds since 1970-01-01T00:00:00Z of an activity summary's start:
// its beginTimestamp (milliseconds) divided by 1000 and rounded down when
// present, else the instant of offset_date_time(startTimeLocal, startTimeGMT)
// with any fraction dropped toward zero. Without either, logs the INFO record
// "No timestamp found in activity <activityId>" and gives nothing.
std::optional<std::int64_t> epoch_seconds_from_summary(const Json& summary);

}  // namespace kestrix::csv
