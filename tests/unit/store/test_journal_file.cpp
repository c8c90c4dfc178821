#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <optional>
#include <string>
#include <vector>

#include "../csv/log_capture.hpp"
#include "../sync_log.hpp"
#include "../temp_folder.hpp"
#include "store/folder_lock.hpp"
#include "store/journal_file.hpp"
#include "util/files.hpp"

namespace kestrix::store {
namespace {

namespace fs = std::filesystem;

class JournalFileTest : public testing::Test {
protected:
    std::string journal_path() const { return (dir_ / JOURNAL_FILE_NAME).string(); }
    std::string lock_path() const { return (dir_ / LOCK_FILE_NAME).string(); }
    void leave(const std::string& text) const { std::ofstream(journal_path(), std::ios::binary) << text; }
    // The journal on the disk and its temporary file, at the instant of a sync.
    std::string on_disk() const {
        return "journal " + util::read_file_if_present(journal_path()).value_or("none") + ", temporary " +
               util::read_file_if_present(util::temporary_name_for(journal_path())).value_or("none");
    }

    const testing_support::TempFolder temp_{"journal"};
    const fs::path dir_ = temp_.path();
};

// The journal is never empty or short on the disk: the old one stays in place
// until the new one is whole on the disk, and the rename is on the disk before
// a line is added; each line is on the disk before the files it names are written.
TEST_F(JournalFileTest, AReplacementIsSyncedBeforeAndAfterItsRenameAndEveryLineWhenAdded) {
    leave("csv 8\n5\n");
    const FolderLock lock(dir_.string());
    testing_support::SyncLog log([this] { return on_disk(); });
    {
        JournalFile journal(lock, log.syncs());
        EXPECT_EQ(journal.left().csv_size, 8);
        EXPECT_EQ(journal.left().ids, std::vector<std::string>{"5"});
        journal.replace("csv 15\n5\n", true);
        journal.append("6\n");
        journal.replace("csv 22\n", false);
        EXPECT_EQ(util::read_file(journal_path()), "csv 22\n");
    }
    const std::string dir = dir_.string();
    const std::string file = "file " + journal_path() + ": ";
    EXPECT_EQ(log.events, (std::vector<std::string>{
                              file + "journal csv 8\n5\n, temporary csv 15\n5\n",
                              "folder " + dir + ": journal csv 15\n5\n, temporary none",
                              file + "journal csv 15\n5\n6\n, temporary none",
                              file + "journal csv 15\n5\n6\n, temporary csv 22\n",
                              "folder " + dir + ": journal csv 22\n, temporary none",
                          }));
    EXPECT_FALSE(fs::exists(journal_path()));  // nothing was left unfinished
}

TEST_F(JournalFileTest, AJournalNamingUnfinishedWorkOrNeverReplacedStays) {
    const FolderLock lock(dir_.string());
    {
        JournalFile journal(lock);
        journal.replace("csv 8\n", false);
        journal.append("5\n");
    }
    EXPECT_EQ(util::read_file(journal_path()), "csv 8\n5\n");
    { const JournalFile journal(lock); }  // ended before its record was made
    EXPECT_EQ(util::read_file(journal_path()), "csv 8\n5\n");
    EXPECT_EQ(fs::status(journal_path()).permissions(), fs::perms::owner_read | fs::perms::owner_write);
}

TEST_F(JournalFileTest, AJournalThatCannotBeReadIsSetAsideAndNothingIsTakenFromIt) {
    const FolderLock lock(dir_.string());
    const std::string aside = journal_path() + ".unusable";
    const std::vector<std::pair<std::string, std::string>> cases = {
        {"csv 99999999999999999999\n5\n", aside},
        {"csv 5\nnot an id\n", aside + "-2"},  // the first one aside is kept
    };
    for (const auto& [text, moved_to] : cases) {
        leave(text);
        const csv::testing_log::LogCapture log;
        const JournalFile journal(lock);
        EXPECT_EQ(journal.left().csv_size, -1) << text;
        EXPECT_TRUE(journal.left().ids.empty()) << text;
        EXPECT_FALSE(fs::exists(journal_path())) << text;
        EXPECT_EQ(util::read_file(moved_to), text);
        std::string why;
        parse_journal(text, why);
        EXPECT_EQ(log.lines(), "warning The journal " + journal_path() + " cannot be read (" + why +
                                   "); moved it to " + moved_to +
                                   ", and this run goes on as if no run had ended there\n");
    }
}

TEST_F(JournalFileTest, AJournalThatIsNoRegularFileIsSetAsideAndALinksTargetIsLeftAlone) {
    const FolderLock lock(dir_.string());
    std::ofstream(dir_ / "target") << "csv 5\n7\n";
    fs::create_symlink(dir_ / "target", journal_path());
    {
        const csv::testing_log::LogCapture log;
        const JournalFile journal(lock);
        EXPECT_TRUE(journal.left().ids.empty());
        EXPECT_NE(log.lines().find(" is not a regular file; moved it to "), std::string::npos) << log.lines();
    }
    EXPECT_TRUE(fs::is_symlink(journal_path() + ".unusable"));
    EXPECT_EQ(util::read_file((dir_ / "target").string()), "csv 5\n7\n");
}

// An earlier version kept the journal after the process id in the lock file.
TEST_F(JournalFileTest, AJournalInTheLockFileMovesToItsOwnFileUnlessThatIsThere) {
    std::ofstream(lock_path(), std::ios::binary) << "4242\ncsv 8\n5\n";
    {
        const FolderLock lock(dir_.string());
        EXPECT_EQ(util::read_file(lock_path()), std::to_string(::getpid()));
        EXPECT_EQ(JournalFile(lock).left().ids, std::vector<std::string>{"5"});
    }
    EXPECT_EQ(util::read_file(journal_path()), "csv 8\n5\n");
    std::ofstream(lock_path(), std::ios::binary) << "4242\ncsv 1\n9\n";
    const FolderLock lock(dir_.string());
    EXPECT_EQ(util::read_file(journal_path()), "csv 8\n5\n");  // the journal's own file is the newer
    EXPECT_EQ(util::read_file(lock_path()), std::to_string(::getpid()));
}

}  // namespace
}  // namespace kestrix::store
