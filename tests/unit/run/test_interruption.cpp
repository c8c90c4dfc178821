#include <gtest/gtest.h>

#include <csignal>

#include "run/interruption.hpp"

namespace kestrix::run {
namespace {

TEST(Interruption, EndsWithTheStatusAShellGivesTheSignal) {
    EXPECT_EQ(interrupted_status(SIGINT), 130);
    EXPECT_EQ(interrupted_status(SIGTERM), 143);
    EXPECT_EQ(interrupted_status(SIGHUP), 129);
    EXPECT_EQ(interrupted_status(0), 130);  // an interrupt without a signal counts as Ctrl-C
}

TEST(Interruption, RecordsHowFarTheRunGot) {
    struct Case {
        int signal;
        Reach reach;
        const char* record;
    };
    const Case cases[] = {
        {SIGTERM, {40, 12}, "Interrupted by SIGTERM after 12 of 40 activities"},
        {SIGHUP, {1, 0}, "Interrupted by SIGHUP after 0 of 1 activity"},
        {SIGINT, {0, 0}, "Interrupted by SIGINT after 0 of 0 activities"},
        {SIGINT, {}, "Interrupted by SIGINT before the activities were listed"},
        {0, {}, "Interrupted by SIGINT before the activities were listed"},
    };
    for (const auto& c : cases) EXPECT_EQ(interruption_record(c.signal, c.reach), c.record);
}

}  // namespace
}  // namespace kestrix::run
