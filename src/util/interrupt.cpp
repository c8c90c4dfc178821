#include "util/interrupt.hpp"

#include <cerrno>
#include <csignal>
#include <cstring>
#include <string>

#include <poll.h>

#include "util/errors.hpp"

namespace kestrix::util {

namespace {

volatile std::sig_atomic_t interrupted = 0;

extern "C" void on_sigint(int /*signal*/) { interrupted = 1; }

}  // namespace

void install_interrupt_handler() {
    struct sigaction action {};
    action.sa_handler = on_sigint;
    sigemptyset(&action.sa_mask);
    action.sa_flags = 0;  // no SA_RESTART: blocked calls must return with EINTR
    sigaction(SIGINT, &action, nullptr);
}

bool interrupt_pending() noexcept { return interrupted != 0; }

void clear_interrupt() noexcept { interrupted = 0; }

void throw_if_interrupted() {
    if (interrupt_pending()) throw KeyboardInterrupt{};
}

void wait_readable(int fd) {
    // SIGINT stays blocked except inside ppoll, which unblocks it atomically.
    sigset_t interrupt_only;
    sigemptyset(&interrupt_only);
    sigaddset(&interrupt_only, SIGINT);
    sigset_t previous;
    sigprocmask(SIG_BLOCK, &interrupt_only, &previous);
    sigset_t during_wait = previous;
    sigdelset(&during_wait, SIGINT);
    pollfd waiting{fd, POLLIN, 0};
    int ready = 0;
    int error = 0;
    while (!interrupt_pending()) {
        ready = ::ppoll(&waiting, 1, nullptr, &during_wait);
        error = errno;
        if (ready > 0 || (ready < 0 && error != EINTR)) break;
    }
    sigprocmask(SIG_SETMASK, &previous, nullptr);
    throw_if_interrupted();
    if (ready < 0) throw OsError(std::string("cannot wait for input: ") + std::strerror(error));
}

}  // namespace kestrix::util
