#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include <sys/stat.h>

#include "../temp_folder.hpp"
#include "run/external.hpp"
#include "util/files.hpp"

namespace kestrix::run {
namespace {

namespace fs = std::filesystem;

TEST(ExternalProgramArguments, ArgsJoinedToDoubleDashAsOneArgument) {
    Args args;
    args.args = "open now";
    EXPECT_EQ(external_program_arguments(args, "./out/activities.csv"),
              (std::vector<std::string>{"--open now", "./out/activities.csv"}));
    args.args = "";
    EXPECT_EQ(external_program_arguments(args, "a.csv"), (std::vector<std::string>{"--", "a.csv"}));
    args.args.reset();
    EXPECT_EQ(external_program_arguments(args, "a.csv"), (std::vector<std::string>{"--", "a.csv"}));
}

// Sets a variable for the life of the test and restores what was there.
class ScopedVariable {
public:
    ScopedVariable(std::string name, const std::string& value) : name_(std::move(name)) {
        if (const char* old = std::getenv(name_.c_str())) old_ = old;
        ::setenv(name_.c_str(), value.c_str(), 1);
    }
    ScopedVariable(const ScopedVariable&) = delete;
    ScopedVariable& operator=(const ScopedVariable&) = delete;
    ~ScopedVariable() {
        if (old_) {
            ::setenv(name_.c_str(), old_->c_str(), 1);
        } else {
            ::unsetenv(name_.c_str());
        }
    }

private:
    std::string name_;
    std::optional<std::string> old_;
};

// The program is handed the environment's secrets of the way in and must pass
// on none of them, while a setting that is no secret reaches it.
TEST(OpenCsvOutput, TheExternalProgramGetsNoSecretOfTheEnvironment) {
    const testing_support::TempFolder temp("external");
    const fs::path viewer = temp.path() / "viewer";
    util::write_to_file(viewer.string(), "#!/bin/sh\nenv > \"$2\"\n", util::Mode::text, 0);
    ::chmod(viewer.c_str(), 0700);
    const ScopedVariable key("KESTRIX_API_KEY", "key-secret-1");
    const ScopedVariable ticket("KESTRIX_TICKET", "ST-ticket-secret-2");
    const ScopedVariable setting("KESTRIX_BASE_URL", "https://127.0.0.1:1");
    Args args;
    args.external = viewer.string();
    const fs::path seen = temp.path() / "seen.env";
    open_csv_output(args, seen.string());

    const std::string env = util::read_file(seen.string());
    EXPECT_NE(env.find("KESTRIX_BASE_URL=https://127.0.0.1:1\n"), std::string::npos) << env;
    for (const std::string secret :
         {"KESTRIX_API_KEY", "key-secret-1", "KESTRIX_TICKET", "ST-ticket-secret-2"}) {
        EXPECT_EQ(env.find(secret), std::string::npos) << secret;
    }
}

}  // namespace
}  // namespace kestrix::run
