#include "run/interruption.hpp"

#include <csignal>

#include <fmt/format.h>

namespace kestrix::run {

namespace {

// A keyboard interrupt raised without a signal (none is known) counts as Ctrl-C.
int known(int signal) {
    return signal == SIGTERM || signal == SIGHUP ? signal : SIGINT;
}

std::string_view signal_name(int signal) {
    switch (known(signal)) {
        case SIGTERM:
            return "SIGTERM";
        case SIGHUP:
            return "SIGHUP";
        default:
            return "SIGINT";
    }
}

}  // namespace

int interrupted_status(int signal) {
    return 128 + known(signal);
}

std::string interruption_record(int signal, const Reach& reach) {
    if (!reach.total)
        return fmt::format("Interrupted by {} before the activities were listed", signal_name(signal));
    return fmt::format("Interrupted by {} after {} of {} {}", signal_name(signal), reach.done, *reach.total,
                       *reach.total == 1 ? "activity" : "activities");
}

}  // namespace kestrix::run
