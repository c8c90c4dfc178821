#include "util/countdown.hpp"

#include <algorithm>
#include <cmath>
#include <cstdio>

#include <unistd.h>

#include "util/console.hpp"
#include "util/interrupt.hpp"

namespace kestrix::util {

namespace {

constexpr std::string_view CLEAR_LINE = "\r\x1b[K";  // to the line's start, then erase it
constexpr std::string_view LINE_UP = "\x1b[A";
// Below this, floating-point rest rather than time left.
constexpr double NOTHING_LEFT = 1e-6;

long long whole_seconds(double seconds) {
    return static_cast<long long>(std::ceil(seconds));
}

// Erases the countdown and puts the cursor back behind the open piece, on
// every way out of the wait.
class Eraser {
public:
    Eraser(std::string_view open, const CountdownIo& io) : open_(open), io_(io) {}
    Eraser(const Eraser&) = delete;
    Eraser& operator=(const Eraser&) = delete;
    ~Eraser() {
        std::string text(CLEAR_LINE);
        if (!open_.empty()) text += std::string(LINE_UP) + "\r" + open_;
        io_.write(text);
    }

private:
    std::string open_;
    const CountdownIo& io_;
};

void count_down_on_terminal(double seconds, const CountdownText& text, std::string_view open,
                            const CountdownIo& io) {
    if (!open.empty()) io.write("\n");
    const Eraser eraser(open, io);
    for (double left = seconds; left > NOTHING_LEFT;) {
        const long long shown = whole_seconds(left);
        const std::string line = text(shown);
        // The end stays, since it holds the seconds left.
        const std::string shown_line = io.columns > 0 ? fit_to_width(line, io.columns, Keep::end) : line;
        io.write(std::string(CLEAR_LINE) + shown_line);
        // Sleep to the next whole second left, so each number shows a second.
        const double step = std::min(left, left - static_cast<double>(shown - 1));
        io.sleep(step);
        left -= step;
    }
}

}  // namespace

void count_down(double seconds, const CountdownText& text, std::string_view open, const CountdownIo& io) {
    if (io.terminal) {
        count_down_on_terminal(seconds, text, open, io);
        return;
    }
    io.write((open.empty() ? "" : "\n") + text(whole_seconds(seconds)) + "\n" + std::string(open));
    io.sleep(seconds);
}

void count_down(double seconds, const CountdownText& text) {
    const bool quiet = is_quiet();
    const CountdownIo io{::isatty(STDOUT_FILENO) == 1,
                         [quiet](std::string_view piece) {
                             if (quiet) return;
                             std::fwrite(piece.data(), 1, piece.size(), stdout);
                             std::fflush(stdout);
                         },
                         sleep_for, terminal_columns().value_or(0)};
    count_down(seconds, text, open_line(), io);
}

}  // namespace kestrix::util
