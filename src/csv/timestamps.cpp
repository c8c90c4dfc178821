#include "csv/timestamps.hpp"

#include <array>
#include <cmath>
#include <stdexcept>

#include <fmt/format.h>

#include "util/ascii_text.hpp"
#include "util/errors.hpp"
#include "util/log.hpp"
#include "util/members.hpp"
#include "util/number_text.hpp"
#include "util/presence.hpp"

namespace kestrix::csv {

namespace chrono = std::chrono;

namespace {

constexpr std::array<const char*, 7> WEEKDAYS = {"Sun", "Mon", "Tue", "Wed", "Thu", "Fri", "Sat"};
constexpr std::array<const char*, 12> MONTHS = {"Jan", "Feb", "Mar", "Apr", "May", "Jun",
                                                "Jul", "Aug", "Sep", "Oct", "Nov", "Dec"};
constexpr int MIN_YEAR = 1;
constexpr int MAX_YEAR = 9999;
constexpr std::size_t MAX_FRACTION_DIGITS = 6;

using util::is_ascii_digit;

// The layout of "YYYY-MM-DDTHH:MM:SS": 'd' a digit, 'T' the date-time
// separator, any other character itself.
constexpr std::string_view ISO_PATTERN = "dddd-dd-ddTdd:dd:dd";

bool matches_iso_pattern(std::string_view text) {
    if (text.size() < ISO_PATTERN.size()) return false;
    for (std::size_t i = 0; i < ISO_PATTERN.size(); ++i) {
        const char want = ISO_PATTERN[i];
        const char got = text[i];
        if (want == 'd' ? !is_ascii_digit(got) : want == 'T' ? (got != 'T' && got != ' ') : got != want) {
            return false;
        }
    }
    return true;
}

int digits_value(std::string_view text, std::size_t at, std::size_t count) {
    int value = 0;
    for (std::size_t i = at; i < at + count; ++i) value = value * 10 + (text[i] - '0');
    return value;
}

void require_field(bool ok, std::string_view what, std::string_view text) {
    if (!ok) throw std::out_of_range(fmt::format("{} out of range in {}", what, text));
}

void require_year(const LocalDateTime& time) {
    const chrono::year_month_day date{chrono::floor<chrono::days>(time)};
    if (date.year() < chrono::year{MIN_YEAR} || date.year() > chrono::year{MAX_YEAR}) {
        throw std::out_of_range("time outside the years 1 to 9999");
    }
}

struct Fields {
    chrono::year_month_day date;
    chrono::hh_mm_ss<chrono::microseconds> clock;
};

Fields fields_of(const LocalDateTime& time) {
    const auto day = chrono::floor<chrono::days>(time);
    return {chrono::year_month_day{day}, chrono::hh_mm_ss<chrono::microseconds>{time - day}};
}

std::int64_t floor_thousandth(const Json& milliseconds) {
    if (milliseconds.is_number_integer()) {
        const auto value = util::nearest_integer(milliseconds);
        return value / 1000 - (value % 1000 < 0 ? 1 : 0);
    }
    if (!milliseconds.is_number()) throw std::invalid_argument("not a number: " + milliseconds.dump());
    return util::nearest_integer(std::floor(milliseconds.get<double>() / 1000.0));
}

}  // namespace

FixedOffset::FixedOffset(chrono::minutes offset) : offset_(offset) {
    if (chrono::abs(offset) >= chrono::days{1}) {
        throw std::out_of_range(fmt::format("offset of a day or more: {} minutes", offset.count()));
    }
}

chrono::sys_time<chrono::microseconds> TimeWithOffset::utc() const {
    return chrono::sys_time<chrono::microseconds>{local.time_since_epoch() - offset.utcoffset()};
}

LocalDateTime datetime_from_iso(std::string_view text) {
    if (!matches_iso_pattern(text)) {
        throw GarminException(fmt::format("Invalid ISO timestamp {}.", text));
    }
    std::size_t fraction_at = ISO_PATTERN.size() + 1;
    std::size_t fraction_digits = 0;
    if (text.size() > ISO_PATTERN.size() && text[ISO_PATTERN.size()] == '.') {
        while (fraction_at + fraction_digits < text.size() &&
               is_ascii_digit(text[fraction_at + fraction_digits])) {
            ++fraction_digits;
        }
    }
    require_field(fraction_digits <= MAX_FRACTION_DIGITS, "fraction", text);
    int microseconds = digits_value(text, fraction_at, fraction_digits);
    for (std::size_t i = fraction_digits; i < MAX_FRACTION_DIGITS; ++i) microseconds *= 10;

    const chrono::year year{digits_value(text, 0, 4)};
    const chrono::month month{static_cast<unsigned>(digits_value(text, 5, 2))};
    const chrono::day day{static_cast<unsigned>(digits_value(text, 8, 2))};
    const int hour = digits_value(text, 11, 2);
    const int minute = digits_value(text, 14, 2);
    const int second = digits_value(text, 17, 2);
    require_field(year >= chrono::year{MIN_YEAR}, "year", text);
    require_field(month.ok(), "month", text);
    const chrono::year_month_day date{year, month, day};
    require_field(date.ok(), "day", text);
    require_field(hour <= 23, "hour", text);
    require_field(minute <= 59, "minute", text);
    require_field(second <= 59, "second", text);

    return LocalDateTime{chrono::local_days{date}} + chrono::hours{hour} + chrono::minutes{minute} +
           chrono::seconds{second} + chrono::microseconds{microseconds};
}

TimeWithOffset offset_date_time(std::string_view local_text, std::string_view gmt_text) {
    const LocalDateTime local = datetime_from_iso(local_text);
    const LocalDateTime gmt = datetime_from_iso(gmt_text);
    const auto offset = chrono::floor<chrono::minutes>(local - gmt);
    if (chrono::abs(offset) >= chrono::days{1}) {
        throw GarminException(
            fmt::format("Start times {} and {} lie a day or more apart.", local_text, gmt_text));
    }
    return {local, FixedOffset{offset}};
}

TimeWithOffset add_seconds(const TimeWithOffset& time, std::int64_t seconds) {
    // Far beyond any year 1 to 9999 result, and well within the microsecond count.
    constexpr std::int64_t LIMIT = 400'000'000'000;
    if (seconds > LIMIT || seconds < -LIMIT) throw std::out_of_range("time outside the years 1 to 9999");
    TimeWithOffset moved{time.local + chrono::seconds{seconds}, time.offset};
    require_year(moved.local);
    return moved;
}

std::string iso_text(const TimeWithOffset& time) {
    const auto [date, clock] = fields_of(time.local);
    std::string text = fmt::format("{:04}-{:02}-{:02}T{:02}:{:02}:{:02}", static_cast<int>(date.year()),
                                   static_cast<unsigned>(date.month()), static_cast<unsigned>(date.day()),
                                   clock.hours().count(), clock.minutes().count(), clock.seconds().count());
    if (clock.subseconds().count() != 0) text += fmt::format(".{:06}", clock.subseconds().count());
    const auto offset = time.offset.utcoffset().count();
    const auto magnitude = offset < 0 ? -offset : offset;
    text += fmt::format("{}{:02}:{:02}", offset < 0 ? '-' : '+', magnitude / 60, magnitude % 60);
    return text;
}

std::string format_time(const TimeWithOffset& time, std::string_view format) {
    const auto [date, clock] = fields_of(time.local);
    const chrono::weekday weekday{chrono::floor<chrono::days>(time.local)};
    std::string text;
    for (std::size_t i = 0; i < format.size(); ++i) {
        if (format[i] != '%') {
            text += format[i];
            continue;
        }
        if (++i == format.size()) throw std::invalid_argument("format ends with a lone %");
        switch (format[i]) {
            case 'a':
                text += WEEKDAYS[weekday.c_encoding()];
                break;
            case 'b':
                text += MONTHS[static_cast<unsigned>(date.month()) - 1];
                break;
            case 'd':
                text += fmt::format("{:02}", static_cast<unsigned>(date.day()));
                break;
            case 'Y':
                text += fmt::format("{:04}", static_cast<int>(date.year()));
                break;
            case 'H':
                text += fmt::format("{:02}", clock.hours().count());
                break;
            case 'M':
                text += fmt::format("{:02}", clock.minutes().count());
                break;
            case 'S':
                text += fmt::format("{:02}", clock.seconds().count());
                break;
            case '%':
                text += '%';
                break;
            default:
                throw std::invalid_argument(fmt::format("unknown time directive %{}", format[i]));
        }
    }
    return text;
}

std::string almost_rfc_1123_text(const TimeWithOffset& time) {
    return format_time(time, ALMOST_RFC_1123);
}

std::optional<std::int64_t> epoch_seconds_from_summary(const Json& summary) {
    if (util::present("beginTimestamp", summary)) {
        return floor_thousandth(
            util::number_value(summary.at("beginTimestamp"), "beginTimestamp", {"summary"}));
    }
    if (util::present("startTimeLocal", summary) && util::present("startTimeGMT", summary)) {
        const auto start = offset_date_time(util::required_text(summary, "startTimeLocal", {"summary"}),
                                            util::required_text(summary, "startTimeGMT", {"summary"}));
        return chrono::duration_cast<chrono::seconds>(start.utc().time_since_epoch()).count();
    }
    const auto id = summary.is_object() ? summary.value("activityId", Json()) : Json();
    log::info("No timestamp found in activity {}", util::value_text(id));
    return std::nullopt;
}

}  // namespace kestrix::csv
