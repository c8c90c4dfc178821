#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <optional>
#include <string>
#include <vector>

#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include "../csv/log_capture.hpp"
#include "../temp_folder.hpp"
#include "util/errors.hpp"
#include "util/files.hpp"
#include "util/leftovers.hpp"

namespace kestrix::util {
namespace {

namespace fs = std::filesystem;

class FolderSafety : public testing::Test {
protected:
    std::string path(const std::string& name) const { return (dir_ / name).string(); }

    static mode_t permissions_of(const std::string& file) {
        struct stat info {};
        EXPECT_EQ(::lstat(file.c_str(), &info), 0) << file;
        return info.st_mode & 07777;
    }

    const testing_support::TempFolder temp_{"safety"};
    const fs::path dir_ = temp_.path();
};

TEST_F(FolderSafety, AppendingCreatesWithThePermissionsGivenAndKeepsAnExistingFilesOwn) {
    const mode_t saved = ::umask(022);
    for (const auto& [permissions, created] : {std::pair<mode_t, mode_t>{0666, 0644}, {0600, 0600}}) {
        const std::string file = path("made-" + std::to_string(permissions));
        const int fd = open_for_appending(file, permissions, file, "folder");
        write_all(fd, "a", file);
        ::close(fd);
        EXPECT_EQ(permissions_of(file), created) << std::oct << permissions;
    }
    const std::string shared = path("shared.log");
    std::ofstream(shared) << "old\n";
    ::chmod(shared.c_str(), 0640);
    const int fd = open_for_appending(shared, 0600, shared, "folder");
    write_all(fd, "new\n", shared);
    ::close(fd);
    ::umask(saved);
    EXPECT_EQ(permissions_of(shared), 0640u);
    EXPECT_EQ(read_file(shared), "old\nnew\n");
}

TEST_F(FolderSafety, AppendingNeverGoesThroughALink) {
    const std::string target = path("target.csv");
    std::ofstream(target) << "keep";
    for (const std::string& aim : {target, path("missing.csv")}) {
        const std::string link = path("activities.csv");
        fs::remove(link);
        fs::create_symlink(aim, link);
        try {
            ::close(open_for_appending(link, 0666, "the file " + link, "export folder"));
            ADD_FAILURE() << "opened through a link to " << aim;
        } catch (const OsError& failure) {
            EXPECT_EQ(std::string(failure.what()), "cannot open the file " + link +
                                                       ": it is a symbolic link; remove it or choose "
                                                       "another export folder");
        }
        EXPECT_FALSE(fs::exists(path("missing.csv")));
    }
    EXPECT_EQ(read_file(target), "keep");

    try {
        open_for_appending(path("no/such/dir/x.csv"), 0666, "x.csv", "folder");
        ADD_FAILURE() << "opened in a missing directory";
    } catch (const OsError& failure) {
        EXPECT_EQ(std::string(failure.what()), "cannot open x.csv: No such file or directory");
    }
}

TEST_F(FolderSafety, APrivateFileIsTheOwnersOnlyEveryTimeItIsWritten) {
    const std::string file = path("user.json");
    std::ofstream(file) << "{}";
    ::chmod(file.c_str(), 0644);  // written by an earlier version, or by hand
    for (const mode_t mask : {mode_t{022}, mode_t{002}, mode_t{0}}) {
        const mode_t saved = ::umask(mask);
        write_private_file(file, "{\"displayName\": \"ann\"}", Mode::text, 0);
        ::umask(saved);
        EXPECT_EQ(permissions_of(file), 0600u) << std::oct << mask;
        EXPECT_EQ(read_file(file), "{\"displayName\": \"ann\"}");
    }
    EXPECT_THROW(write_private_file(file, "\xff", Mode::text, 0), Failure);
    EXPECT_EQ(read_file(file), "{\"displayName\": \"ann\"}");
}

TEST(TemporaryNameOwner, ReadsThePidOfTheProgramsOwnNamesOnly) {
    struct Case {
        std::string name;
        std::optional<pid_t> owner;
    };
    const std::vector<Case> cases = {
        {".activity_1.gpx.kestrix-4242", 4242},
        {".downloaded_ids.json.kestrix-1", 1},
        {"..kestrix.journal.kestrix-4242", 4242},  // the journal's, itself a dot file
        {".a.kestrix-7.kestrix-99", 99},
        {fs::path(temporary_name_for("dir/x.json")).filename().string(), ::getpid()},
        {"activity_1.gpx.kestrix-4242", std::nullopt},  // no leading dot
        {"..kestrix-4242", std::nullopt},               // no name between
        {".x.kestrix-", std::nullopt},
        {".x.kestrix-42a", std::nullopt},
        {".x.kestrix--42", std::nullopt},
        {".x.kestrix-0", std::nullopt},
        {".x.kestrix-1234567890", std::nullopt},  // more digits than any process id
        {".x.kestrix.lock", std::nullopt},
        {".x.json", std::nullopt},
    };
    for (const auto& c : cases) EXPECT_EQ(temporary_name_owner(c.name), c.owner) << c.name;
}

// The id of a process that has ended and been reaped.
pid_t ended_process() {
    const pid_t child = ::fork();
    if (child == 0) ::_exit(0);
    ::waitpid(child, nullptr, 0);
    return child;
}

TEST_F(FolderSafety, LeftoversOfEndedRunsGoThoseOfRunningOnesStay) {
    const std::string gone = std::to_string(ended_process());
    const std::string alive = std::to_string(::getppid());
    const std::string mine = std::to_string(::getpid());
    fs::create_directories(dir_ / "export" / "2020" / "06");
    fs::create_directories(dir_ / "elsewhere");
    fs::create_directory_symlink(dir_ / "elsewhere", dir_ / "export" / "linked");
    std::ofstream(dir_ / "victim") << "keep";
    const std::vector<fs::path> stale = {
        dir_ / "export" / (".activity_1.gpx.kestrix-" + gone),
        dir_ / "export" / "2020" / "06" / (".activity_2.gpx.kestrix-" + gone),
        dir_ / "export" / (".link.kestrix-" + gone),
        dir_ / "export" / ("..kestrix.journal.kestrix-" + gone),
    };
    const std::vector<fs::path> kept = {
        dir_ / "export" / (".activity_3.gpx.kestrix-" + alive),
        dir_ / "export" / (".activity_4.gpx.kestrix-" + mine),
        dir_ / "export" / ("activity_5.gpx.kestrix-" + gone),
        dir_ / "elsewhere" / (".activity_6.gpx.kestrix-" + gone),
        dir_ / "export" / (".folder.kestrix-" + gone),
        dir_ / "export" / "activity_7.gpx",
    };
    for (const auto& file : stale) {
        if (file.filename().string().starts_with(".link")) {
            fs::create_symlink(dir_ / "victim", file);
        } else {
            std::ofstream(file) << "half";
        }
    }
    for (const auto& file : kept) {
        if (file.filename().string().starts_with(".folder")) {
            fs::create_directory(file);
        } else {
            std::ofstream(file) << "half";
        }
    }
    csv::testing_log::LogCapture log;
    remove_leftover_temporaries((dir_ / "export").string());
    for (const auto& file : stale) EXPECT_FALSE(fs::exists(fs::symlink_status(file))) << file;
    for (const auto& file : kept) EXPECT_TRUE(fs::exists(file)) << file;
    EXPECT_EQ(read_file((dir_ / "victim").string()), "keep");
    EXPECT_NE(log.lines().find("info Removed " + stale[1].string() + ", left by a run that has ended\n"),
              std::string::npos)
        << log.lines();

    remove_leftover_temporaries((dir_ / "missing").string());  // nothing to walk is no failure
}

}  // namespace
}  // namespace kestrix::util
