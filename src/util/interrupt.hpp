#pragma once
// The keyboard interrupt. Ctrl-C only sets a flag; the program notices it at
// its blocking points (prompts, requests, waiting for a child, between steps)
// and raises KeyboardInterrupt there, so that the stack unwinds normally and
// every open file is closed on the way out.

namespace kestrix::util {

// Raised when the user interrupts the run. Deliberately not derived from
// std::exception, so that handlers of ordinary failures never swallow it.
struct KeyboardInterrupt {};

// Installs the handler of SIGINT, SIGTERM and SIGHUP, which all count as the
// keyboard interrupt. System calls interrupted by it fail with EINTR instead
// of restarting, so blocked reads and waits return to the program.
void install_interrupt_handler();

// True once Ctrl-C has been pressed.
bool interrupt_pending() noexcept;

// The stop signal that arrived last (SIGINT, SIGTERM or SIGHUP), 0 when none
// has; it stays known after clear_interrupt, for the run's exit status.
int interrupt_signal() noexcept;

// Forgets a Ctrl-C that has been dealt with.
void clear_interrupt() noexcept;

// Raises KeyboardInterrupt when Ctrl-C has been pressed.
void throw_if_interrupted();

// Waits until fd has input to read (or has reached its end). Raises
// KeyboardInterrupt when Ctrl-C was pressed before or during the wait; no
// press can slip in between the check and the wait.
void wait_readable(int fd);

// Sleeps for `seconds` (nothing for 0 or less). Raises KeyboardInterrupt as
// soon as Ctrl-C is pressed, before or during the sleep.
void sleep_for(double seconds);

}  // namespace kestrix::util
