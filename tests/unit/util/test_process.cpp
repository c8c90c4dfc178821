#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <sstream>

#include <csignal>
#include <thread>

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
        dir_ = fs::temp_directory_path() / ("kestrix-process-" + std::to_string(::getpid()));
        fs::create_directories(dir_);
    }
    void TearDown() override { fs::remove_all(dir_); }
    fs::path dir_;
};

TEST_F(RunProgram, PassesArgumentsUnsplitWithoutAShell) {
    const fs::path out = dir_ / "argv.txt";
    // printf runs once per argument: one line each, blanks and "$" untouched.
    const int status = run_program("sh", {"-c", "printf '%s\\n' \"$@\" > \"$0\"", out.string(),
                                          "--open now", "$HOME;*", ""});
    EXPECT_EQ(status, 0);
    std::ifstream in(out);
    std::stringstream text;
    text << in.rdbuf();
    EXPECT_EQ(text.str(), "--open now\n$HOME;*\n\n");
}

TEST_F(RunProgram, GivesTheExitStatus) {
    EXPECT_EQ(run_program("sh", {"-c", "exit 3"}), 3);
    EXPECT_EQ(run_program("/bin/sh", {"-c", "kill -TERM $$"}), 128 + SIGTERM);
}

TEST_F(RunProgram, MissingProgramIsAFailure) {
    EXPECT_THROW(run_program("kestrix-no-such-program", {}), OsError);
    EXPECT_THROW(run_program((dir_ / "missing").string(), {}), OsError);
}

TEST_F(RunProgram, InterruptStopsTheChildAndPassesOn) {
    install_interrupt_handler();
    const fs::path pid_file = dir_ / "pid";
    const pthread_t waiter = ::pthread_self();
    std::thread presser([&] {
        while (!fs::exists(pid_file) || fs::file_size(pid_file) == 0) {
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        }
        ::pthread_kill(waiter, SIGINT);
    });
    EXPECT_THROW(run_program("sh", {"-c", "echo $$ > \"$0\"; exec sleep 30", pid_file.string()}),
                 KeyboardInterrupt);
    presser.join();
    clear_interrupt();
    std::ifstream in(pid_file);
    pid_t child = 0;
    in >> child;
    ASSERT_GT(child, 0);
    EXPECT_EQ(::kill(child, 0), -1);  // stopped and reaped
    EXPECT_EQ(errno, ESRCH);
}

}  // namespace
}  // namespace kestrix::util
