#pragma once
// A wait that the person sees on standard output: on a terminal one line that
// counts down the seconds left and is erased at the end, elsewhere one line
// per wait.

#include <cstddef>
#include <functional>
#include <string>
#include <string_view>

namespace kestrix::util {

// The line shown for a wait, given the whole seconds left (rounded up).
using CountdownText = std::function<std::string(long long seconds_left)>;

// Where a countdown goes and how it waits; tests pass fakes.
struct CountdownIo {
    bool terminal = false;
    std::function<void(std::string_view)> write;  // reaches the screen at once
    std::function<void(double seconds)> sleep;    // raises KeyboardInterrupt on Ctrl-C
    // The terminal's width: the counting line is cut to fit it, since a line
    // that wraps cannot be rewritten in place. 0 when unknown.
    std::size_t columns = 0;
};

// Waits `seconds`. `open` is what the console shows of a line not yet ended
// (the first piece of a line around a request): the wait's line goes below
// it, and the open piece is shown again afterwards so that the line's end
// still follows it. On a terminal the wait's line is rewritten every second
// and erased when the wait ends, by Ctrl-C too; elsewhere it is printed once.
void count_down(double seconds, const CountdownText& text, std::string_view open, const CountdownIo& io);

// The same on standard output with the real sleep; nothing is shown on a
// quiet console.
void count_down(double seconds, const CountdownText& text);

}  // namespace kestrix::util
