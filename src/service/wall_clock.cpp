#include "service/wall_clock.hpp"

#include <array>
#include <ctime>

#include <fmt/format.h>

#include "util/clock.hpp"

namespace kestrix::service {

namespace {

constexpr std::array<std::string_view, 12> MONTHS = {"Jan", "Feb", "Mar", "Apr", "May", "Jun",
                                                     "Jul", "Aug", "Sep", "Oct", "Nov", "Dec"};

// The digits at text[at, at + count) as a number, or -1.
int digits_at(std::string_view text, std::size_t at, std::size_t count) {
    if (at + count > text.size()) return -1;
    int value = 0;
    for (std::size_t i = at; i < at + count; ++i) {
        if (text[i] < '0' || text[i] > '9') return -1;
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
    while (!value.empty() && value.front() == ' ') value.remove_prefix(1);
    while (!value.empty() && value.back() == ' ') value.remove_suffix(1);
    if (!value.empty() && value.size() <= 9 && digits_at(value, 0, value.size()) >= 0) {
        return now + std::chrono::seconds(digits_at(value, 0, value.size()));
    }
    // "Wed, 16 Dec 2026 07:00:00 GMT"
    if (value.size() != 29 || value.substr(3, 2) != ", " || value.substr(25) != " GMT" || value[7] != ' ' ||
        value[11] != ' ' || value[16] != ' ' || value[19] != ':' || value[22] != ':') {
        return std::nullopt;
    }
    int month = 0;
    for (std::size_t i = 0; i < MONTHS.size(); ++i) {
        if (value.substr(8, 3) == MONTHS[i]) month = static_cast<int>(i) + 1;
    }
    return utc_moment(digits_at(value, 12, 4), month, digits_at(value, 5, 2), digits_at(value, 17, 2),
                      digits_at(value, 20, 2), digits_at(value, 23, 2));
}

std::string local_text(WallTime when) {
    const std::tm fields = util::local_time(std::chrono::system_clock::to_time_t(when));
    std::array<char, 64> text{};
    const std::size_t size = std::strftime(text.data(), text.size(), "%Y-%m-%d %H:%M %Z", &fields);
    return std::string(text.data(), size);
}

}  // namespace kestrix::service
