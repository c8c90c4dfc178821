#include "local/time_text.hpp"

#include <chrono>

#include "util/ascii_text.hpp"

namespace kestrix::local {

namespace {

// The date as a calendar date, or none when it does not exist (2023-02-29).
std::optional<std::chrono::sys_days> calendar_day(std::int64_t year, std::int64_t month, std::int64_t day) {
    using namespace std::chrono;
    const year_month_day date{std::chrono::year(static_cast<int>(year)),
                              std::chrono::month(static_cast<unsigned>(month)),
                              std::chrono::day(static_cast<unsigned>(day))};
    if (!date.ok()) return std::nullopt;
    return sys_days(date);
}

class Cursor {
public:
    explicit Cursor(std::string_view text) : text_(text) {}

    // The next `width` digits as a number, or -1.
    std::int64_t digits(std::size_t width) {
        if (text_.size() - at_ < width) return -1;
        std::int64_t value = 0;
        for (std::size_t i = 0; i < width; ++i) {
            const char c = text_[at_ + i];
            if (!util::is_ascii_digit(c)) return -1;
            value = value * 10 + (c - '0');
        }
        at_ += width;
        return value;
    }
    bool take(char c) {
        if (at_ < text_.size() && text_[at_] == c) {
            ++at_;
            return true;
        }
        return false;
    }
    bool take_any(std::string_view set) {
        if (at_ < text_.size() && set.find(text_[at_]) != std::string_view::npos) {
            ++at_;
            return true;
        }
        return false;
    }
    char peek() const { return at_ < text_.size() ? text_[at_] : '\0'; }
    bool done() const { return at_ == text_.size(); }

private:
    std::string_view text_;
    std::size_t at_ = 0;
};

}  // namespace

std::optional<std::int64_t> utc_seconds(std::string_view text) {
    Cursor at(util::trimmed(text));
    const std::int64_t year = at.digits(4);
    if (year < 0 || !at.take('-')) return std::nullopt;
    const std::int64_t month = at.digits(2);
    if (month < 1 || month > 12 || !at.take('-')) return std::nullopt;
    const std::int64_t day = at.digits(2);
    const auto date = day < 1 ? std::nullopt : calendar_day(year, month, day);
    if (!date || !at.take_any("T ")) return std::nullopt;
    const std::int64_t hour = at.digits(2);
    if (hour < 0 || hour > 23 || !at.take(':')) return std::nullopt;
    const std::int64_t minute = at.digits(2);
    if (minute < 0 || minute > 59 || !at.take(':')) return std::nullopt;
    const std::int64_t second = at.digits(2);
    if (second < 0 || second > 60) return std::nullopt;
    if (at.take('.')) {
        if (at.digits(1) < 0) return std::nullopt;
        while (util::is_ascii_digit(at.peek())) at.digits(1);
    }
    std::int64_t offset = 0;
    if (at.take('Z')) {
    } else if (at.peek() == '+' || at.peek() == '-') {
        const std::int64_t sign = at.take('-') ? -1 : (at.take('+'), 1);
        const std::int64_t hours = at.digits(2);
        at.take(':');
        const std::int64_t minutes = at.digits(2);
        if (hours < 0 || hours > 23 || minutes < 0 || minutes > 59) return std::nullopt;
        offset = sign * (hours * 3600 + minutes * 60);
    }
    if (!at.done()) return std::nullopt;
    return std::int64_t{date->time_since_epoch().count()} * 86400 + hour * 3600 + minute * 60 + second -
           offset;
}

}  // namespace kestrix::local
