/*
 * Runs countdowns against a recorder instead of a screen and a clock, then tests the real sleep.
 * On a terminal one line is rewritten each second and erased at the end; elsewhere a single line
 * is written and the whole time slept at once. An open piece is unfinished text already on the
 * screen, which has to stand there again afterwards.
 */
#include <gtest/gtest.h>

#include <chrono>
#include <csignal>
#include <string>
#include <thread>
#include <vector>

#include <pthread.h>

#include "util/countdown.hpp"
#include "util/interrupt.hpp"

namespace kestrix::util {
namespace {

// Records what a countdown writes and sleeps, one entry each, in order.
struct Recorder {
    std::string screen;
    std::vector<double> sleeps;

    // Both functions hold a pointer to this recorder, so it must outlive the CountdownIo and stay
    // where it is.
    CountdownIo io(bool terminal) {
        return {terminal, [this](std::string_view piece) { screen += piece; },
                [this](double seconds) { sleeps.push_back(seconds); }};
    }
};

std::string label(long long left) {
    return "again in " + std::to_string(left) + " s";
}

TEST(CountDown, ElsewhereOneLineThenTheOpenPieceAgain) {
    struct Case {
        double seconds;
        std::string open;
        std::string screen;
    };
    // Seconds are shown rounded up, so 2.5 reads as 3, but the sleep keeps the exact time. An open
    // piece is first ended with a newline and then written again.
    const std::vector<Case> cases = {
        {15, "", "again in 15 s\n"},
        {2.5, "", "again in 3 s\n"},
        {1, "Fetching user stats...", "\nagain in 1 s\nFetching user stats..."},
    };
    for (const auto& c : cases) {
        Recorder recorder;
        count_down(c.seconds, label, c.open, recorder.io(false));
        EXPECT_EQ(recorder.screen, c.screen) << c.seconds;
        EXPECT_EQ(recorder.sleeps, std::vector<double>{c.seconds});
    }
}

TEST(CountDown, OnATerminalEachWholeSecondOnOneLineThenErased) {
    Recorder recorder;
    count_down(2.5, label, "", recorder.io(true));
    // \r goes back to the start of the line and \x1b[K clears it, so nothing remains of a longer
    // text before.
    EXPECT_EQ(recorder.screen,
              "\r\x1b[Kagain in 3 s"
              "\r\x1b[Kagain in 2 s"
              "\r\x1b[Kagain in 1 s"
              "\r\x1b[K");
    // The fraction is slept first: after 0.5 of 2.5 seconds the rest is whole, and each later step
    // takes exactly one.
    EXPECT_EQ(recorder.sleeps, (std::vector<double>{0.5, 1, 1}));
}

TEST(CountDown, OnATerminalBelowAnOpenPieceAndBackBehindIt) {
    Recorder recorder;
    count_down(1, label, "Querying list of activities 1..10...", recorder.io(true));
    // \x1b[A moves up to the open piece's line, where writing it again leaves the cursor behind
    // it.
    EXPECT_EQ(recorder.screen,
              "\n"
              "\r\x1b[Kagain in 1 s"
              "\r\x1b[K\x1b[A\rQuerying list of activities 1..10...");
}

TEST(CountDown, OnATerminalCtrlCStillErasesTheLine) {
    Recorder recorder;
    CountdownIo io = recorder.io(true);
    // Throws in the first sleep, so the line must be erased while the exception is on its way out.
    io.sleep = [](double) { throw KeyboardInterrupt{}; };
    EXPECT_THROW(count_down(30, label, "Open ", io), KeyboardInterrupt);
    EXPECT_EQ(recorder.screen, "\n\r\x1b[Kagain in 30 s\r\x1b[K\x1b[A\rOpen ");
}

TEST(SleepFor, CtrlCDuringTheSleepEndsItAtOnce) {
    install_interrupt_handler();
    // The signal is aimed at this thread, so that it breaks into the sleep here and not into the
    // one of the presser.
    const pthread_t sleeper = ::pthread_self();
    std::thread presser([&] {
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
        ::pthread_kill(sleeper, SIGINT);
    });
    const auto started = std::chrono::steady_clock::now();
    EXPECT_THROW(sleep_for(30), KeyboardInterrupt);
    presser.join();
    EXPECT_LT(std::chrono::steady_clock::now() - started, std::chrono::seconds(10));
    // The interrupt is still marked after the first throw. It is cleared below, or later sleeps in
    // this process would throw too.
    EXPECT_THROW(sleep_for(30), KeyboardInterrupt);  // pressed before: no sleep at all
    clear_interrupt();
}

TEST(SleepFor, SleepsTheTimeGiven) {
    const auto started = std::chrono::steady_clock::now();
    sleep_for(0.05);
    sleep_for(0);
    sleep_for(-1);
    // Only a lower bound, since a busy machine may sleep longer. Zero and negative times just have
    // to return.
    EXPECT_GE(std::chrono::steady_clock::now() - started, std::chrono::milliseconds(50));
}

}  // namespace
}  // namespace kestrix::util
