#include "service/saved/wall_clock.hpp"

#include <array>
#include <ctime>

#include <fmt/format.h>

#include "service/http/retry_after.hpp"
#include "util/ascii_text.hpp"
#include "util/clock.hpp"

namespace kestrix::service {

namespace {

// The digits at text[at, at + count) as a number, or -1.
int digits_at(std::string_view text, std::size_t at, std::size_t count) {
    if (at + count > text.size()) return -1;
    int value = 0;
    for (std::size_t i = at; i < at + count; ++i) {
        if (!util::is_ascii_digit(text[i])) return -1;
        value = value * 10 + (text[i] - '0');
    }
    return value;
}

// The moment of calendar fields in UTC, or nothing when they name no day.
std::optional<WallTime> utc_moment(int year, int month, int day, int hour, int minute, int second) {
    if (year < 1970 || month < 1 || month > 12 || day < 1 || day > 31 || hour > 23 || minute > 59 ||
        second > 60 || hour < 0 || minute < 0 || second < 0) {
        return std::nullopt;
    }
    std::tm fields{};
    fields.tm_year = year - 1900;
    fields.tm_mon = month - 1;
    fields.tm_mday = day;
    fields.tm_hour = hour;
    fields.tm_min = minute;
    fields.tm_sec = second;
    const std::time_t seconds = ::timegm(&fields);
    if (fields.tm_mday != day) return std::nullopt;  // 31 February rolled over
    return std::chrono::system_clock::from_time_t(seconds);
}

}  // namespace

std::string utc_text(WallTime when) {
    const std::time_t seconds = std::chrono::system_clock::to_time_t(when);
    std::tm fields{};
    ::gmtime_r(&seconds, &fields);
    return fmt::format("{:04d}-{:02d}-{:02d}T{:02d}:{:02d}:{:02d}Z", fields.tm_year + 1900, fields.tm_mon + 1,
                       fields.tm_mday, fields.tm_hour, fields.tm_min, fields.tm_sec);
}

std::optional<WallTime> from_utc_text(std::string_view text) {
    if (text.size() != 20 || text[4] != '-' || text[7] != '-' || text[10] != 'T' || text[13] != ':' ||
        text[16] != ':' || text[19] != 'Z') {
        return std::nullopt;
    }
    return utc_moment(digits_at(text, 0, 4), digits_at(text, 5, 2), digits_at(text, 8, 2),
                      digits_at(text, 11, 2), digits_at(text, 14, 2), digits_at(text, 17, 2));
}

std::optional<WallTime> retry_after_end(std::string_view value, WallTime now) {
    const auto seconds = retry_after_seconds(value, std::chrono::system_clock::to_time_t(now));
    if (!seconds) return std::nullopt;
    return now + std::chrono::duration_cast<WallTime::duration>(std::chrono::duration<double>(*seconds));
}

std::string local_text(WallTime when) {
    const std::tm fields = util::local_time(std::chrono::system_clock::to_time_t(when));
    std::array<char, 64> text{};
    const std::size_t size = std::strftime(text.data(), text.size(), "%Y-%m-%d %H:%M %Z", &fields);
    return std::string(text.data(), size);
}

}  // namespace kestrix::service
