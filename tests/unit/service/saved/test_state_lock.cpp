/*
 * Takes named locks in a state folder and checks who gets them. The result is an optional that
 * holds the lock, or nothing if it could not be had, and destroying the lock releases it. With a
 * wait of zero seconds a lock that is taken is reported at once, so the tests do not stall.
 */
#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <optional>

#include <sys/stat.h>

#include "../../csv/log_capture.hpp"
#include "../../temp_folder.hpp"
#include "service/saved/state_lock.hpp"

namespace kestrix::service {
namespace {

namespace fs = std::filesystem;
using std::chrono::seconds;

class StateLockTest : public testing::Test {
protected:
    StateFolder folder() const { return StateFolder(temp_.path().string()); }
    const testing_support::TempFolder temp_{"state-lock"};
};

TEST_F(StateLockTest, OneHolderAtATimeAndTheFileStaysPrivate) {
    // Kept in a variable, because a temporary would release the lock at the end of the statement.
    std::optional<StateLock> first = lock_in_state_folder(folder(), "x.lock", seconds(0));
    ASSERT_TRUE(first);
    struct stat info {};
    ASSERT_EQ(::stat((temp_.path() / "x.lock").c_str(), &info), 0);
    EXPECT_EQ(info.st_mode & 07777, 0600U);
    {
        // A lock of its own open file: held apart even within one process.
        const csv::testing_log::LogCapture log;
        EXPECT_FALSE(lock_in_state_folder(folder(), "x.lock", seconds(0)));
        EXPECT_NE(log.lines().find("Another run has held " + (temp_.path() / "x.lock").string()),
                  std::string::npos);
    }
    EXPECT_TRUE(lock_in_state_folder(folder(), "y.lock", seconds(0)));  // another thing's lock is free
    // Destroys the lock and so frees the name for the next attempt.
    first.reset();
    EXPECT_TRUE(lock_in_state_folder(folder(), "x.lock", seconds(0)));
    EXPECT_TRUE(fs::exists(temp_.path() / "x.lock"));  // only the lock goes
}

TEST_F(StateLockTest, NoFolderOrALinkIsNoLock) {
    const csv::testing_log::LogCapture log;
    EXPECT_FALSE(lock_in_state_folder(StateFolder(""), "x.lock", seconds(0)));
    EXPECT_FALSE(
        lock_in_state_folder(StateFolder((temp_.path() / "missing").string()), "x.lock", seconds(0)));
    // Compared before the link is tried, so that silence is demanded for the missing folders
    // alone.
    EXPECT_EQ(log.lines(), "");
    // The link's target does not exist. Opening the lock file through the link with leave to
    // create it would make that target.
    fs::create_symlink(temp_.path() / "elsewhere", temp_.path() / "x.lock");
    EXPECT_FALSE(lock_in_state_folder(folder(), "x.lock", seconds(0)));
    EXPECT_FALSE(fs::exists(temp_.path() / "elsewhere"));  // nothing made through the link
}

}  // namespace
}  // namespace kestrix::service
