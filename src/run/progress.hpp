#pragma once
// The status line of a run on a terminal: how far the item loop is, how long
// it has run and how long it may still take.

#include <cstddef>
#include <deque>
#include <optional>
#include <string>

#include "util/console.hpp"

namespace kestrix::run {

// Estimates the time left from the pace of the recent activities fetched,
// waits for rate limits included; times are seconds of a monotonic clock.
class Progress {
public:
    // `total` items in all, of which `to_fetch` cost requests; the loop
    // started at `started`.
    Progress(std::size_t total, std::size_t to_fetch, double started);

    // One fetched item (exported, already there or failed) ended at `now`.
    void fetched(double now);

    // The seconds the items still to fetch may take; none before the first
    // has ended.
    std::optional<double> seconds_left() const;

    // "[12/3029] 41% · 38:12 · about 55 min left" while item `number` (1-based)
    // is handled at `now`; in fewer than `columns` characters, leaving out
    // first the time run so far, then the word "about", then the time left.
    std::string text(std::size_t number, double now, std::size_t columns) const;

private:
    std::size_t total_;
    std::size_t to_fetch_;
    double started_;
    std::size_t fetched_ = 0;
    std::deque<double> recent_;  // when the latest fetches ended, the loop's start first
};

// Takes the status line away on every way out of a scope, so that what
// follows (a failure, "Interrupted", the summary) has the line to itself.
class StatusLineEraser {
public:
    StatusLineEraser() = default;
    StatusLineEraser(const StatusLineEraser&) = delete;
    StatusLineEraser& operator=(const StatusLineEraser&) = delete;
    ~StatusLineEraser() { util::show_status_line(""); }
};

// "38:12", or "1:02:33" from an hour on.
std::string clock_text(double seconds);

// "about 55 min left", "about 40 s left", "about 3 h 10 min left".
std::string time_left_text(double seconds);

}  // namespace kestrix::run
