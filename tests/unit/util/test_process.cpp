#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <sstream>

#include <unistd.h>

#include "util/errors.hpp"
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

}  // namespace
}  // namespace kestrix::util
