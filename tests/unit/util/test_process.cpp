/*
 * Starts real child processes with run_program and checks what reaches them and what comes back.
 * The call returns just a status, so the shell scripts write what they see to files in a temporary
 * folder, which the tests read once the call has returned. The fixture creates that folder before
 * each test and removes it afterwards. The tests need a POSIX shell, and the descriptor test also
 * needs /proc.
 */
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <vector>

#include <csignal>
#include <thread>

#include <fcntl.h>
#include <pthread.h>
#include <unistd.h>

#include "util/errors.hpp"
#include "util/interrupt.hpp"
#include "util/process.hpp"

namespace kestrix::util {
namespace {

namespace fs = std::filesystem;

class RunProgram : public testing::Test {
protected:
    void SetUp() override {
        // The process id keeps test programs running at the same time out of each other's folders.
        // Tests within one process reuse the name in turn, each after the previous TearDown has
        // emptied it.
        dir_ = fs::temp_directory_path() / ("kestrix-process-" + std::to_string(::getpid()));
        fs::create_directories(dir_);
    }
    void TearDown() override { fs::remove_all(dir_); }
    fs::path dir_;
};

TEST_F(RunProgram, PassesArgumentsUnsplitWithoutAShell) {
    // After -c and the script, sh takes the next argument as $0 and the rest as "$@". The output
    // path therefore travels as $0 and stays out of the arguments being checked.
    const fs::path out = dir_ / "argv.txt";
    // printf runs once per argument: one line each, blanks and "$" untouched.
    const int status = run_program(
        "sh", {"-c", "printf '%s\\n' \"$@\" > \"$0\"", out.string(), "--open now", "$HOME;*", ""});
    EXPECT_EQ(status, 0);
    std::ifstream in(out);
    std::stringstream text;
    text << in.rdbuf();
    // The last, blank line is the empty argument, which must not be dropped.
    EXPECT_EQ(text.str(), "--open now\n$HOME;*\n\n");
}

TEST_F(RunProgram, GivesTheExitStatus) {
    EXPECT_EQ(run_program("sh", {"-c", "exit 3"}), 3);
    // A child ended by a signal has no exit code of its own, so it is reported the way shells do
    // it: 128 + 15 = 143 for SIGTERM.
    EXPECT_EQ(run_program("/bin/sh", {"-c", "kill -TERM $$"}), 128 + SIGTERM);
}

TEST_F(RunProgram, MissingProgramIsAFailure) {
    // A program that cannot be started throws instead of giving a status, both for a bare name and
    // for a path.
    EXPECT_THROW(run_program("kestrix-no-such-program", {}), OsError);
    EXPECT_THROW(run_program((dir_ / "missing").string(), {}), OsError);
}

namespace {

std::string text_of(const fs::path& path) {
    std::ifstream in(path);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
}

}  // namespace

TEST_F(RunProgram, WithheldVariablesAreLeftOutOfTheChildsEnvironment) {
    ::setenv("KESTRIX_TEST_SECRET", "hidden", 1);
    ::setenv("KESTRIX_TEST_KEPT", "shown", 1);
    const fs::path out = dir_ / "env.txt";
    // EXPECT rather than ASSERT lets a failed check go on to the unsetenv calls, so the variables
    // do not stay set for later tests.
    EXPECT_EQ(run_program("sh", {"-c", "env > \"$0\"", out.string()}, {"KESTRIX_TEST_SECRET"}), 0);
    ::unsetenv("KESTRIX_TEST_SECRET");
    ::unsetenv("KESTRIX_TEST_KEPT");
    const std::string env = text_of(out);
    EXPECT_EQ(env.find("KESTRIX_TEST_SECRET"), std::string::npos);
    EXPECT_NE(env.find("KESTRIX_TEST_KEPT=shown\n"), std::string::npos);
}

TEST_F(RunProgram, ChildGetsNoDescriptorButTheStandardStreams) {
    // Opened without close-on-exec, as a library might.
    // Numbered high, apart from the one that ls opens to list the folder.
    const int opened = ::open((dir_ / "open.txt").c_str(), O_WRONLY | O_CREAT, 0600);
    ASSERT_GE(opened, 3);
    // F_DUPFD takes the lowest free number from 100 up and leaves close-on-exec off, so a plain
    // fork and exec would hand this descriptor to the child.
    const int inherited = ::fcntl(opened, F_DUPFD, 100);
    ::close(opened);
    ASSERT_GE(inherited, 100);
    const fs::path out = dir_ / "fds.txt";
    // The listing's own descriptor, opened by ls, is left out by its number.
    EXPECT_EQ(run_program("sh", {"-c", "exec ls /proc/self/fd > \"$0\"", out.string()}), 0);
    ::close(inherited);
    std::istringstream listed(text_of(out));
    std::vector<int> fds;
    for (int fd = 0; listed >> fd;) fds.push_back(fd);
    ASSERT_GE(fds.size(), 3U);
    // ls sorts names as text, so a leaked 100 would stand between 1 and 2 and fail this check as
    // well.
    EXPECT_EQ(std::vector<int>(fds.begin(), fds.begin() + 3), (std::vector<int>{0, 1, 2}));
    for (std::size_t i = 3; i < fds.size(); ++i) EXPECT_NE(fds[i], inherited);
}

TEST_F(RunProgram, InterruptStopsTheChildAndPassesOn) {
    // Must come before the signal is sent, since the default action of SIGINT would end the whole
    // test program.
    install_interrupt_handler();
    const fs::path pid_file = dir_ / "pid";
    // Taken here because inside the lambda it would name the presser thread, and the signal has to
    // reach the thread that waits in run_program.
    const pthread_t waiter = ::pthread_self();
    std::thread presser([&] {
        // The shell creates the file before echo writes to it, so existence alone is not enough.
        // Once it has content, the child is known to run, and exec keeps the recorded process id
        // for sleep.
        while (!fs::exists(pid_file) || fs::file_size(pid_file) == 0) {
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        }
        ::pthread_kill(waiter, SIGINT);
    });
    EXPECT_THROW(run_program("sh", {"-c", "echo $$ > \"$0\"; exec sleep 30", pid_file.string()}),
                 KeyboardInterrupt);
    // After the join no further signal can come, so the interrupt is cleared for good before the
    // next test.
    presser.join();
    clear_interrupt();
    std::ifstream in(pid_file);
    pid_t child = 0;
    in >> child;
    ASSERT_GT(child, 0);
    // Signal 0 delivers nothing and just asks whether the process exists. A child that has ended
    // but has not been waited for still exists, so this would then give 0.
    EXPECT_EQ(::kill(child, 0), -1);  // stopped and reaped
    EXPECT_EQ(errno, ESRCH);
}

}  // namespace
}  // namespace kestrix::util
