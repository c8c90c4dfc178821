#include "util/terminal.hpp"

#include <cerrno>
#include <cstdio>
#include <cstring>

#include <fcntl.h>
#include <termios.h>
#include <unistd.h>

#include "util/console.hpp"
#include "util/errors.hpp"
#include "util/files.hpp"
#include "util/interrupt.hpp"

namespace kestrix::util {

namespace {

// Reads up to a line end from fd. EINTR from Ctrl-C becomes KeyboardInterrupt;
// the end of input before any character is EndOfInput.
std::string read_line(int fd) {
    std::string line;
    bool got_anything = false;
    for (;;) {
        wait_readable(fd);
        char c = 0;
        const ssize_t n = ::read(fd, &c, 1);
        if (n < 0) {
            if (errno == EINTR) {
                throw_if_interrupted();
                continue;
            }
            throw OsError(std::string("cannot read from the terminal: ") + std::strerror(errno));
        }
        if (n == 0) {
            throw_if_interrupted();  // the input may have closed because of Ctrl-C
            break;
        }
        got_anything = true;
        if (c == '\n') break;
        line.push_back(c);
    }
    if (!got_anything) throw EndOfInput("EOF when reading a line");
    if (!line.empty() && line.back() == '\r') line.pop_back();
    return line;
}

// Writes a prompt; a prompt that cannot be shown does not stop the question.
void show(int fd, std::string_view text) {
    try {
        write_all(fd, text, "the prompt");
    } catch (const OsError&) {
    }
}

// Owns the terminal descriptor and puts its settings back when it goes.
class EchoOff {
public:
    EchoOff(int fd, const termios& saved) : fd_(fd), saved_(saved) {}
    EchoOff(const EchoOff&) = delete;
    EchoOff& operator=(const EchoOff&) = delete;
    ~EchoOff() {
        ::tcsetattr(fd_, TCSAFLUSH, &saved_);
        ::close(fd_);
    }

private:
    int fd_;
    termios saved_;
};

}  // namespace

std::string prompt_line(std::string_view prompt) {
    // A question is shown on a quiet console too, unless nobody is there to
    // read it: a quiet run fed by a pipe (cron) keeps its output for failures.
    if (!is_quiet() || ::isatty(STDIN_FILENO) == 1) print_anyway(prompt);
    return read_line(STDIN_FILENO);
}

std::string prompt_password(std::string_view prompt) {
    return prompt_secret(prompt, "Warning: Password input may be echoed.\n");
}

std::string prompt_secret(std::string_view prompt, std::string_view echo_warning) {
    const int tty = ::open("/dev/tty", O_RDWR | O_NOCTTY | O_CLOEXEC);
    termios saved{};
    if (tty < 0 || ::tcgetattr(tty, &saved) != 0) {
        if (tty >= 0) ::close(tty);
        std::fflush(stdout);
        // Without a terminal a quiet run (a key piped in from cron) neither
        // warns nor asks: the pipe's writer knows what it sends.
        const bool shown = !is_quiet();
        if (shown) {
            show(STDERR_FILENO, echo_warning);
            show(STDERR_FILENO, prompt);
        }
        try {
            return read_line(STDIN_FILENO);
        } catch (const EndOfInput&) {
            if (shown) show(STDERR_FILENO, "\n");  // what follows on standard error starts a line of its own
            throw;
        }
    }
    const EchoOff restore(tty, saved);
    termios quiet = saved;
    quiet.c_lflag &= ~static_cast<tcflag_t>(ECHO);
    ::tcsetattr(tty, TCSAFLUSH, &quiet);
    show(tty, prompt);
    std::string password = read_line(tty);
    show(tty, "\n");
    return password;
}

}  // namespace kestrix::util
