/*
 * Checks how prompt_line prints a prompt and reads one line from standard input. The fixture puts
 * a pipe with prepared bytes in place of standard input and restores the original after each test.
 * A test calls feed first, then captures standard output, so that the prompts can be compared or
 * kept out of the test log.
 */
#include <gtest/gtest.h>

#include <unistd.h>

#include "util/errors.hpp"
#include "util/terminal.hpp"

namespace kestrix::util {
namespace {

// Replaces standard input with a pipe holding `input` for the test's duration.
class StandardInput : public testing::Test {
protected:
    void feed(const std::string& input) {
        int fds[2];
        ASSERT_EQ(::pipe(fds), 0);
        // Nothing reads the pipe yet, so the input must fit its buffer or this write would block
        // forever.
        ASSERT_EQ(::write(fds[1], input.data(), input.size()), static_cast<ssize_t>(input.size()));
        ::close(fds[1]);
        // With the write end closed, reading past the input meets its end instead of waiting. A
        // second feed in one test would overwrite saved_ and lose the original input.
        saved_ = ::dup(STDIN_FILENO);
        ::dup2(fds[0], STDIN_FILENO);
        ::close(fds[0]);
    }
    void TearDown() override {
        // Still -1 when feed was not called or failed early, and then there is nothing to restore.
        if (saved_ >= 0) {
            ::dup2(saved_, STDIN_FILENO);
            ::close(saved_);
        }
    }
    int saved_ = -1;
};

TEST_F(StandardInput, PromptLineReadsOneLineAfterThePrompt) {
    feed("ann@example.com\r\nsecond\n");
    testing::internal::CaptureStdout();
    const std::string first = prompt_line("Username: ");
    // The second call must get the second line, so bytes read ahead by the first may not be lost.
    // The line end goes in both forms, "\r\n" and "\n".
    const std::string second = prompt_line("Again: ");
    EXPECT_EQ(testing::internal::GetCapturedStdout(), "Username: Again: ");
    EXPECT_EQ(first, "ann@example.com");
    EXPECT_EQ(second, "second");
}

TEST_F(StandardInput, EmptyLineIsAnEmptyText) {
    feed("\n");
    testing::internal::CaptureStdout();
    EXPECT_EQ(prompt_line("Username: "), "");
    testing::internal::GetCapturedStdout();
}

TEST_F(StandardInput, LastLineWithoutLineEnd) {
    feed("tail");
    testing::internal::CaptureStdout();
    EXPECT_EQ(prompt_line("Username: "), "tail");
    testing::internal::GetCapturedStdout();
}

TEST_F(StandardInput, EndOfInputIsAFailure) {
    feed("");
    testing::internal::CaptureStdout();
    // Having no bytes left differs from a bare "\n", which gives an empty text.
    EXPECT_THROW(prompt_line("Username: "), EndOfInput);
    testing::internal::GetCapturedStdout();
}

}  // namespace
}  // namespace kestrix::util
