// The run's files in the export folder: the CSV file gets its header once,
// whole, and is cut back to the size an ended run's journal names.

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>

#include "../temp_folder.hpp"
#include "store/export_files.hpp"
#include "store/folder_lock.hpp"
#include "store/journal_file.hpp"
#include "util/errors.hpp"
#include "util/files.hpp"

namespace kestrix::store {
namespace {

namespace fs = std::filesystem;

class ExportFilesTest : public testing::Test {
protected:
    void SetUp() override { std::ofstream(template_path_, std::ios::binary) << "id=Id\nname=Name\n"; }

    std::string csv_text() const { return util::read_file(csv_path_); }

    const testing_support::TempFolder temp_{"export-files"};
    const fs::path dir_ = temp_.path() / "export";
    const std::string csv_path_ = (temp_.path() / "export" / "activities.csv").string();
    const std::string template_path_ = (temp_.path() / "columns.properties").string();
};

// A missing file gets the header, whole; a regular file that is there is
// appended to as it is, an empty one too.
TEST_F(ExportFilesTest, OnlyAMissingFileGetsTheHeader) {
    const std::string header = "\"Id\",\"Name\"\r\n";
    const struct {
        const char* what;
        const char* there;  // nullptr: no file
        std::string after;
    } cases[] = {
        {"no file", nullptr, header},
        {"an empty file", "", ""},
        {"a file with a row", "\"Id\",\"Name\"\r\n\"1\",\"Run\"\r\n", "\"Id\",\"Name\"\r\n\"1\",\"Run\"\r\n"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        fs::remove_all(dir_);
        fs::create_directories(dir_);
        if (c.there) std::ofstream(csv_path_, std::ios::binary) << c.there;
        const FolderLock lock(dir_.string());
        ExportFiles files(lock, csv_path_, template_path_);
        files.close_csv();
        EXPECT_EQ(csv_text(), c.after);
    }
}

// A template that cannot be read ends the opening before a CSV file exists.
TEST_F(ExportFilesTest, AnUnreadableTemplateLeavesNoCsvFile) {
    fs::create_directories(dir_);
    const FolderLock lock(dir_.string());
    EXPECT_THROW(ExportFiles(lock, csv_path_, (temp_.path() / "missing.properties").string()), OsError);
    EXPECT_FALSE(fs::exists(csv_path_));
}

// The rows an ended run wrote after its journal's CSV size are cut off, and
// the activities the journal names are unfinished.
TEST_F(ExportFilesTest, AnEndedRunsRowsPastItsJournalAreCutBack) {
    fs::create_directories(dir_);
    const std::string committed = "\"Id\",\"Name\"\r\n\"1\",\"Run\"\r\n";
    std::ofstream(csv_path_, std::ios::binary) << committed << "\"2\",\"Ride\"\r\n";
    std::ofstream(dir_ / JOURNAL_FILE_NAME, std::ios::binary) << "csv " << committed.size() << "\n2\n";
    const FolderLock lock(dir_.string());
    ExportFiles files(lock, csv_path_, template_path_);
    EXPECT_TRUE(files.record().unfinished("2"));
    files.close_csv();
    EXPECT_EQ(csv_text(), committed);
}

}  // namespace
}  // namespace kestrix::store
