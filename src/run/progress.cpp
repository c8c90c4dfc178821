#include "run/progress.hpp"

#include <algorithm>
#include <cmath>

#include <fmt/format.h>

#include "util/console.hpp"

namespace kestrix::run {

namespace {

// The pace is taken over this many recent fetches: enough to smooth single
// slow answers, few enough to follow a change of the service's limits.
constexpr std::size_t WINDOW = 30;

long long whole(double seconds) {
    return static_cast<long long>(std::max(0.0, std::floor(seconds)));
}

}  // namespace

Progress::Progress(std::size_t total, std::size_t to_fetch, double started)
    : total_(total), to_fetch_(to_fetch), started_(started) {
    recent_.push_back(started);
}

void Progress::fetched(double now) {
    ++fetched_;
    recent_.push_back(now);
    if (recent_.size() > WINDOW + 1) recent_.pop_front();
}

std::optional<double> Progress::seconds_left() const {
    if (recent_.size() < 2) return std::nullopt;
    const double pace = (recent_.back() - recent_.front()) / static_cast<double>(recent_.size() - 1);
    const std::size_t left = to_fetch_ > fetched_ ? to_fetch_ - fetched_ : 0;
    return pace * static_cast<double>(left);
}

std::string Progress::text(std::size_t number, double now, std::size_t columns) const {
    const std::size_t done = number > 0 ? number - 1 : 0;
    const auto percent = total_ == 0 ? 100 : done * 100 / total_;
    const std::string count = fmt::format("[{}/{}] {}%", number, total_, percent);
    const std::string run = " · " + clock_text(now - started_);
    const auto left = seconds_left();
    const std::string about = left ? " · " + time_left_text(*left) : "";
    const std::string brief = about.empty() ? "" : " · " + about.substr(std::string_view(" · about ").size());
    for (const std::string& candidate : {count + run + about, count + about, count + brief, count}) {
        if (util::fit_to_width(candidate, columns) == candidate) return candidate;
    }
    return util::fit_to_width(count, columns);
}

std::string clock_text(double seconds) {
    const long long s = whole(seconds);
    if (s >= 3600) return fmt::format("{}:{:02}:{:02}", s / 3600, s / 60 % 60, s % 60);
    return fmt::format("{}:{:02}", s / 60, s % 60);
}

std::string time_left_text(double seconds) {
    const long long s = static_cast<long long>(std::llround(std::max(0.0, seconds)));
    if (s < 90) return fmt::format("about {} s left", s);
    const long long minutes = (s + 30) / 60;
    if (minutes < 120) return fmt::format("about {} min left", minutes);
    return fmt::format("about {} h {} min left", minutes / 60, minutes % 60);
}

}  // namespace kestrix::run
