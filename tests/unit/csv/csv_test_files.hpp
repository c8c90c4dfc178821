/*
 * Gives each test a directory of its own and helpers to write and read files in it by bare name.
 * SetUp creates the directory before the test body runs, and path, write and read all build on it.
 */
#pragma once
// A scratch directory for tests that write files; removed with everything in
// it when the test ends.

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

#include <unistd.h>

namespace kestrix::csv::testing_files {

class ScratchDirectory : public testing::Test {
protected:
    // A derived fixture that overrides SetUp must call this one first, since dir_ is empty until
    // then.
    void SetUp() override {
        const auto* test = testing::UnitTest::GetInstance()->current_test_info();
        dir_ =
            std::filesystem::temp_directory_path() / ("kestrix-" + std::string(test->test_suite_name()) +
                                                      "-" + test->name() + "-" + std::to_string(::getpid()));
        std::filesystem::create_directories(dir_);
    }
    void TearDown() override { std::filesystem::remove_all(dir_); }

    std::string path(const std::string& name) const { return (dir_ / name).string(); }

    std::string write(const std::string& name, const std::string& content) const {
        // The temporary stream closes at the end of this statement, so the content is in the file
        // before the path is returned. Binary mode keeps CR LF as written.
        std::ofstream(path(name), std::ios::binary) << content;
        return path(name);
    }

    std::string read(const std::string& name) const {
        std::ifstream in(path(name), std::ios::binary);
        std::ostringstream content;
        content << in.rdbuf();
        return content.str();
    }

private:
    std::filesystem::path dir_;
};

}  // namespace kestrix::csv::testing_files
