#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include <unistd.h>

#include "../sync_log.hpp"
#include "../temp_folder.hpp"
#include "util/descriptor.hpp"
#include "util/durable_file.hpp"
#include "util/errors.hpp"
#include "util/files.hpp"

namespace kestrix::util {
namespace {

namespace fs = std::filesystem;

class DurableFileTest : public testing::Test {
protected:
    std::string target() const { return (dir_ / "x.json").string(); }
    std::string on_disk() const {
        return read_file_if_present(target()).value_or("none") + " / " +
               read_file_if_present(temporary_name_for(target())).value_or("none");
    }
    const testing_support::TempFolder temp_{"durable"};
    const fs::path dir_ = temp_.path();
};

TEST_F(DurableFileTest, TheNewFileIsSyncedBeforeItsRenameAndTheFolderAfterIt) {
    std::ofstream(target()) << "old";
    testing_support::SyncLog log([this] { return on_disk(); });
    {
        const Descriptor written(replace_durably(target(), "new", 0600, log.syncs()));
        write_all(written.get(), " and more", target());  // open at its end
    }
    EXPECT_EQ(log.events, (std::vector<std::string>{"file " + target() + ": old / new",
                                                    "folder " + dir_.string() + ": new / none"}));
    EXPECT_EQ(read_file(target()), "new and more");
}

TEST_F(DurableFileTest, AFailedSyncLeavesTheOldFileAndNoTemporaryOne) {
    std::ofstream(target()) << "old";
    Syncs failing = real_syncs();
    failing.file = [](int, const std::string& name) { throw OsError("cannot sync " + name + ": test"); };
    EXPECT_THROW(replace_durably(target(), "new", 0600, failing), OsError);
    EXPECT_EQ(on_disk(), "old / none");
}

TEST_F(DurableFileTest, ALinkInThePlaceOfTheFileIsReplacedNotFollowed) {
    std::ofstream(dir_ / "elsewhere") << "keep";
    fs::create_symlink(dir_ / "elsewhere", target());
    ::close(replace_durably(target(), "new", 0600, real_syncs()));
    EXPECT_FALSE(fs::is_symlink(target()));
    EXPECT_EQ(read_file(target()), "new");
    EXPECT_EQ(read_file((dir_ / "elsewhere").string()), "keep");
}

TEST(RealSyncs, AFailingSyncIsAnOsErrorNamingTheFile) {
    try {
        real_syncs().file(-1, "the journal");
        FAIL() << "no failure";
    } catch (const OsError& failure) {
        EXPECT_EQ(std::string(failure.what()), "cannot sync the journal: Bad file descriptor");
    }
    EXPECT_THROW(real_syncs().folder("/nonexistent/folder"), OsError);
}

}  // namespace
}  // namespace kestrix::util
