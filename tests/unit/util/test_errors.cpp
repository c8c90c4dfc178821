/*
 * Checks how a failure is put into words: a single line of kind and message, a longer trace that
 * adds origins, and a walk from a failure through its causes. The failures are built inside the
 * tests, and a cause travels in its outer failure as an exception_ptr. The tests share no state.
 */
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "util/errors.hpp"

namespace kestrix {
namespace {

TEST(DescribeFailure, KindThenMessage) {
    EXPECT_EQ(describe_failure(GarminException("Bad return code (201) for: u")),
              "GarminException: Bad return code (201) for: u");
    EXPECT_EQ(describe_failure(OsError("cannot start x")), "OSError: cannot start x");
    EXPECT_EQ(describe_failure(EndOfInput("EOF when reading a line")), "EOFError: EOF when reading a line");
    // The standard library's own filesystem error is given the same kind as OsError, while a
    // runtime_error further down falls back to plain "Error".
    EXPECT_EQ(failure_kind(std::filesystem::filesystem_error("f", std::make_error_code(std::errc::io_error))),
              "OSError");
    EXPECT_EQ(describe_failure(std::runtime_error("plain")), "Error: plain");
}

TEST(FailureTrace, NamesKindTextOriginAndCause) {
    std::exception_ptr cause;
    try {
        throw OsError("network is down");
    } catch (...) {
        cause = std::current_exception();
    }
    const std::string trace =
        failure_trace(GarminException("Authentication failure (network is down).", cause));
    EXPECT_TRUE(trace.starts_with("GarminException: Authentication failure (network is down).\n  raised in "))
        << trace;
    EXPECT_NE(trace.find("test_errors.cpp:"), std::string::npos) << trace;
    EXPECT_NE(trace.find("\ncaused by OSError: network is down\n  raised in "), std::string::npos) << trace;
}

TEST(ForEachCause, VisitsTheFailureThenEachCauseInTurn) {
    // Throwing and catching turns a failure into the exception_ptr that the next outer failure
    // takes, so the chain below is built from the inside out.
    const auto thrown = [](const auto& failure) {
        try {
            throw failure;
        } catch (...) {
            return std::current_exception();
        }
    };
    const GarminException outer("outer", thrown(GarminException("middle", thrown(OsError("inner")))));
    std::vector<std::string> seen;
    for_each_cause(outer, [&](const std::exception& failure) { seen.push_back(failure.what()); });
    EXPECT_EQ(seen, (std::vector<std::string>{"outer", "middle", "inner"}));

    seen.clear();
    for_each_cause(OsError("alone"), [&](const std::exception& failure) { seen.push_back(failure.what()); });
    EXPECT_EQ(seen, std::vector<std::string>{"alone"});
}

}  // namespace
}  // namespace kestrix
