#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include <sys/stat.h>
#include <unistd.h>

#include "util/errors.hpp"
#include "util/files.hpp"

namespace kestrix::util {
namespace {

namespace fs = std::filesystem;

class FolderSafety : public testing::Test {
protected:
    void SetUp() override {
        dir_ = fs::temp_directory_path() / ("kestrix-safety-" + std::to_string(::getpid()));
        fs::create_directories(dir_);
    }
    void TearDown() override { fs::remove_all(dir_); }

    std::string path(const std::string& name) const { return (dir_ / name).string(); }

    static mode_t permissions_of(const std::string& file) {
        struct stat info {};
        EXPECT_EQ(::lstat(file.c_str(), &info), 0) << file;
        return info.st_mode & 07777;
    }

    fs::path dir_;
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

}  // namespace
}  // namespace kestrix::util
