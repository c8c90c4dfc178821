#pragma once
// The end of a run that a stop signal interrupted: its exit status, which
// tells cron and service managers it did not complete, and the log's record
// of how far it got.

#include <cstddef>
#include <optional>
#include <string>

namespace kestrix::run {

// How far the item loop got; `total` is absent until the activities are listed.
struct Reach {
    std::optional<std::size_t> total;
    std::size_t done = 0;
};

// 128 plus the signal's number, as shells report a process a signal ended:
// 130 for SIGINT (also when no signal is known), 143 for SIGTERM, 129 for SIGHUP.
int interrupted_status(int signal);

// "Interrupted by SIGTERM after 12 of 40 activities", or "... before the
// activities were listed" when the run had not got that far.
std::string interruption_record(int signal, const Reach& reach);

}  // namespace kestrix::run
