#include "util/calendar_date.hpp"

#include <chrono>

#include "util/ascii_text.hpp"

namespace kestrix::util {

namespace {

bool digits_at(std::string_view text, std::size_t from, std::size_t count, unsigned& value) {
    value = 0;
    for (std::size_t i = from; i < from + count; ++i) {
        if (!is_ascii_digit(text[i])) return false;
        value = value * 10 + static_cast<unsigned>(text[i] - '0');
    }
    return true;
}

}  // namespace

bool is_calendar_date(std::string_view text) {
    if (text.size() != 10 || text[4] != '-' || text[7] != '-') return false;
    unsigned year = 0;
    unsigned month = 0;
    unsigned day = 0;
    const bool digits =
        digits_at(text, 0, 4, year) && digits_at(text, 5, 2, month) && digits_at(text, 8, 2, day);
    if (!digits) return false;
    const std::chrono::year_month_day date{std::chrono::year(static_cast<int>(year)),
                                           std::chrono::month(month), std::chrono::day(day)};
    return date.ok();
}

}  // namespace kestrix::util
