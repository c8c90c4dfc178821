#include "csv/durations.hpp"

#include <fmt/format.h>

namespace kestrix::csv {

namespace {

constexpr std::int64_t SECONDS_PER_DAY = 86400;

}  // namespace

std::string hhmmss_from_seconds(std::int64_t seconds) {
    std::int64_t days = seconds / SECONDS_PER_DAY;
    std::int64_t rest = seconds % SECONDS_PER_DAY;
    if (rest < 0) {  // floor division, so that the rest is never negative
        rest += SECONDS_PER_DAY;
        --days;
    }
    const auto clock = fmt::format("{}:{:02}:{:02}", rest / 3600, rest / 60 % 60, rest % 60);
    if (days == 0) return fmt::format("{:0>8}", clock);
    const char* unit = (days == 1 || days == -1) ? " day, " : " days, ";
    return fmt::format("{}{}{}", days, unit, clock);
}

}  // namespace kestrix::csv
