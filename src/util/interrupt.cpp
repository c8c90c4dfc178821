#include "util/interrupt.hpp"

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <csignal>
#include <cstring>
#include <string>

#include <poll.h>

#include "util/errors.hpp"

namespace kestrix::util {

namespace {

volatile std::sig_atomic_t interrupted = 0;
volatile std::sig_atomic_t last_signal = 0;

extern "C" void on_sigint(int signal) {
    last_signal = signal;
    interrupted = 1;
}

// Ctrl-C, and the requests to stop that a service manager (SIGTERM) or a
// closed terminal (SIGHUP) sends: each ends the run the same way.
constexpr int STOP_SIGNALS[] = {SIGINT, SIGTERM, SIGHUP};

// Blocks the stop signals for its lifetime; `during_wait` is the mask that lets it
// through again, for ppoll to install atomically while it waits.
class InterruptBlocked {
public:
    InterruptBlocked() {
        sigset_t interrupt_only;
        sigemptyset(&interrupt_only);
        for (const int signal : STOP_SIGNALS) sigaddset(&interrupt_only, signal);
        sigprocmask(SIG_BLOCK, &interrupt_only, &previous_);
        during_wait_ = previous_;
        for (const int signal : STOP_SIGNALS) sigdelset(&during_wait_, signal);
    }
    InterruptBlocked(const InterruptBlocked&) = delete;
    InterruptBlocked& operator=(const InterruptBlocked&) = delete;
    ~InterruptBlocked() { sigprocmask(SIG_SETMASK, &previous_, nullptr); }

    const sigset_t* during_wait() const noexcept { return &during_wait_; }

private:
    sigset_t previous_{};
    sigset_t during_wait_{};
};

}  // namespace

void install_interrupt_handler() {
    struct sigaction action {};
    action.sa_handler = on_sigint;
    sigemptyset(&action.sa_mask);
    action.sa_flags = 0;  // no SA_RESTART: blocked calls must return with EINTR
    for (const int signal : STOP_SIGNALS) sigaction(signal, &action, nullptr);
}

bool interrupt_pending() noexcept {
    return interrupted != 0;
}

int interrupt_signal() noexcept {
    return last_signal;
}

void clear_interrupt() noexcept {
    interrupted = 0;
}

void throw_if_interrupted() {
    if (interrupt_pending()) throw KeyboardInterrupt{};
}

void wait_readable(int fd) {
    pollfd waiting{fd, POLLIN, 0};
    int ready = 0;
    int error = 0;
    {
        // SIGINT stays blocked except inside ppoll, which unblocks it atomically.
        const InterruptBlocked blocked;
        while (!interrupt_pending()) {
            ready = ::ppoll(&waiting, 1, nullptr, blocked.during_wait());
            error = errno;
            if (ready > 0 || (ready < 0 && error != EINTR)) break;
        }
    }
    throw_if_interrupted();
    if (ready < 0) throw OsError(std::string("cannot wait for input: ") + std::strerror(error));
}

void sleep_for(double seconds) {
    using Clock = std::chrono::steady_clock;
    throw_if_interrupted();
    if (!(seconds > 0)) return;
    const auto deadline = Clock::now() + std::chrono::duration_cast<Clock::duration>(
                                             std::chrono::duration<double>(std::min(seconds, 1e9)));
    {
        const InterruptBlocked blocked;
        while (!interrupt_pending()) {
            const auto left = deadline - Clock::now();
            if (left <= Clock::duration::zero()) break;
            const auto whole = std::chrono::duration_cast<std::chrono::seconds>(left);
            const auto nanos = std::chrono::duration_cast<std::chrono::nanoseconds>(left - whole);
            const timespec timeout{static_cast<time_t>(whole.count()), static_cast<long>(nanos.count())};
            ::ppoll(nullptr, 0, &timeout, blocked.during_wait());  // EINTR and the timeout both loop back
        }
    }
    throw_if_interrupted();
}

}  // namespace kestrix::util
