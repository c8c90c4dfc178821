#include "util/interrupt.hpp"

#include <csignal>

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

void throw_if_interrupted() {
    if (interrupt_pending()) throw KeyboardInterrupt{};
}

}  // namespace kestrix::util
