#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <optional>
#include <string>

#include <sys/stat.h>
#include <unistd.h>

#include "../temp_folder.hpp"
#include "store/folder_lock.hpp"
#include "util/errors.hpp"
#include "util/files.hpp"

namespace kestrix::store {
namespace {

namespace fs = std::filesystem;

class FolderLockTest : public testing::Test {
protected:
    std::string lock_file() const { return (dir_ / LOCK_FILE_NAME).string(); }

    // The message of the failure that taking the folder a second time raises.
    std::string second_taker_hears() const {
        try {
            const FolderLock second(dir_.string());
        } catch (const OsError& failure) {
            return std::string("OsError ") + failure.what();
        } catch (const Failure& failure) {
            return failure.what();
        }
        return "taken twice";
    }

    const testing_support::TempFolder temp_{"lock"};
    const fs::path dir_ = temp_.path();
};

TEST_F(FolderLockTest, ASecondTakerHearsWhoHoldsTheFolder) {
    const mode_t saved = ::umask(022);
    std::optional<FolderLock> first(dir_.string());
    ::umask(saved);
    EXPECT_EQ(util::read_file(lock_file()), std::to_string(::getpid()));
    EXPECT_EQ(fs::status(lock_file()).permissions(), fs::perms::owner_read | fs::perms::owner_write);
    EXPECT_EQ(second_taker_hears(), "another Kestrix run (process " + std::to_string(::getpid()) +
                                        ") is exporting into " + dir_.string() +
                                        "; wait for it to finish or choose another folder");
    EXPECT_EQ(util::read_file(lock_file()), std::to_string(::getpid()));  // the loser changes nothing
    std::ofstream(lock_file(), std::ios::binary) << "";  // a holder that has not written its id yet
    EXPECT_EQ(second_taker_hears(), "another Kestrix run is exporting into " + dir_.string() +
                                        "; wait for it to finish or choose another folder");

    first.reset();
    EXPECT_FALSE(fs::exists(lock_file()));
    const FolderLock again(dir_.string());
    EXPECT_TRUE(fs::exists(lock_file()));
}

TEST_F(FolderLockTest, AFileLeftByAKilledRunIsTakenOver) {
    for (const std::string& left : {std::string("99999999"), std::string(""), std::string("not a pid\n")}) {
        std::ofstream(lock_file(), std::ios::binary) << left;
        {
            const FolderLock lock(dir_.string());
            EXPECT_EQ(util::read_file(lock_file()), std::to_string(::getpid())) << left;
        }
        EXPECT_FALSE(fs::exists(lock_file())) << left;
    }
}

TEST_F(FolderLockTest, ALinkInThePlaceOfTheLockFileIsRefused) {
    std::ofstream(dir_ / "target") << "keep";
    fs::create_symlink(dir_ / "target", lock_file());
    EXPECT_EQ(second_taker_hears(), "OsError cannot open " + lock_file() +
                                        ": it is a symbolic link; remove it or choose another export folder");
    EXPECT_EQ(util::read_file((dir_ / "target").string()), "keep");
    EXPECT_TRUE(fs::is_symlink(lock_file()));
}

// A run that finishes removes its lock file while this run has it open but
// not yet locked: the lock must then be taken on a new file that the folder
// names, or a third run would take the folder beside this one.
TEST_F(FolderLockTest, AFileRemovedBeforeItIsLockedIsOpenedAgain) {
    int removals = 0;
    const FolderLock lock(dir_.string(), [&] {
        if (removals++ == 0) {
            ASSERT_EQ(::unlink(lock_file().c_str()), 0);
        }
    });
    EXPECT_EQ(removals, 2);  // opened a second time
    ASSERT_TRUE(fs::exists(lock_file()));
    EXPECT_EQ(util::read_file(lock_file()), std::to_string(::getpid()));
    EXPECT_EQ(second_taker_hears(), "another Kestrix run (process " + std::to_string(::getpid()) +
                                        ") is exporting into " + dir_.string() +
                                        "; wait for it to finish or choose another folder");
}

}  // namespace
}  // namespace kestrix::store
