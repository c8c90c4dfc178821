#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include <sys/stat.h>
#include <unistd.h>
#include <zip.h>

#include "export/unzip.hpp"
#include "util/errors.hpp"
#include "util/files.hpp"

namespace kestrix::exporter {
namespace {

namespace fs = std::filesystem;

TEST(MemberFileName, NoPartOfTheNameLeadsOutOfTheTarget) {
    struct Case {
        std::string stored;
        std::string name;
    };
    const std::vector<Case> cases = {
        {"123_ACTIVITY.fit", "123_ACTIVITY.fit"},
        {"../../evil.fit", "evil.fit"},
        {"/etc/passwd", "passwd"},
        {"C:\\Users\\x\\a.fit", "a.fit"},
        {"dir/sub/./b.gpx", "b.gpx"},
        {"dir/", ""},
        {"..", ""},
        {"a/..", ""},
    };
    for (const auto& c : cases) EXPECT_EQ(member_file_name(c.stored), c.name) << c.stored;
}

class UnpackArchive : public testing::Test {
protected:
    void SetUp() override {
        dir_ = fs::temp_directory_path() / ("kestrix-unzip-" + std::to_string(::getpid()));
        fs::remove_all(dir_);
        fs::create_directories(dir_ / "target");
    }
    void TearDown() override { fs::remove_all(dir_); }

    std::string archive(const std::vector<std::pair<std::string, std::string>>& members) {
        const std::string path = (dir_ / "a.zip").string();
        int error = 0;
        zip_t* zip = zip_open(path.c_str(), ZIP_CREATE | ZIP_TRUNCATE, &error);
        for (const auto& [name, content] : members) {
            zip_source_t* source = zip_source_buffer(zip, content.data(), content.size(), 0);
            zip_file_add(zip, name.c_str(), source, ZIP_FL_ENC_UTF_8);
        }
        zip_close(zip);
        return path;
    }

    std::vector<std::string> target_files() const {
        std::vector<std::string> names;
        for (const auto& entry : fs::directory_iterator(dir_ / "target")) names.push_back(entry.path().filename());
        std::sort(names.begin(), names.end());
        return names;
    }

    fs::path dir_;
};

TEST_F(UnpackArchive, MembersAreRenamedWithPrefixAndSuffix) {
    const std::string zip = archive({{"1234567890_ACTIVITY.fit", "FIT"}, {"notes.txt", "n"}, {"folder/", ""}});
    unpack_archive(zip, (dir_ / "target").string(), "1234567890", "20180308-122322-", "_Morning_Run",
                   1591074309, util::write_to_file);
    EXPECT_EQ(target_files(), (std::vector<std::string>{"20180308-122322-activity_1234567890_Morning_Run.fit",
                                                        "20180308-122322-activity_notes_Morning_Run.txt"}));
    const std::string fit = (dir_ / "target" / "20180308-122322-activity_1234567890_Morning_Run.fit").string();
    EXPECT_EQ(util::read_file(fit), "FIT");
    struct stat info {};
    ASSERT_EQ(::stat(fit.c_str(), &info), 0);
    EXPECT_EQ(info.st_mtim.tv_sec, 1591074309);
}

TEST_F(UnpackArchive, MembersNeverLeaveTheTargetDirectory) {
    const std::string zip = archive({{"../../escaped_ACTIVITY.fit", "x"}, {"/abs/7.gpx", "y"}});
    unpack_archive(zip, (dir_ / "target").string(), "7", "", "", 0, util::write_to_file);
    EXPECT_EQ(target_files(), (std::vector<std::string>{"activity_7.gpx", "activity_escaped.fit"}));
    EXPECT_FALSE(fs::exists(dir_ / "escaped_ACTIVITY.fit"));
    EXPECT_FALSE(fs::exists(dir_.parent_path() / "escaped_ACTIVITY.fit"));
}

TEST_F(UnpackArchive, AMemberMayNotReplaceAnotherActivitysFile) {
    std::ofstream(dir_ / "target" / "activity_999.fit") << "other activity";
    const std::string zip = archive({{"999.fit", "intruder"}});
    EXPECT_THROW(unpack_archive(zip, (dir_ / "target").string(), "123", "", "", 0, util::write_to_file),
                 Failure);
    EXPECT_EQ(util::read_file((dir_ / "target" / "activity_999.fit").string()), "other activity");

    // The activity's own earlier file is simply replaced.
    std::ofstream(dir_ / "target" / "activity_123.txt") << "old";
    unpack_archive(archive({{"123_ACTIVITY.txt", "new"}}), (dir_ / "target").string(), "123", "", "", 0,
                   util::write_to_file);
    EXPECT_EQ(util::read_file((dir_ / "target" / "activity_123.txt").string()), "new");
}

TEST_F(UnpackArchive, ABrokenArchiveIsAFailure) {
    const std::string path = (dir_ / "broken.zip").string();
    std::ofstream(path) << "not a zip";
    EXPECT_THROW(unpack_archive(path, (dir_ / "target").string(), "1", "", "", 0, util::write_to_file),
                 Failure);
}

}  // namespace
}  // namespace kestrix::exporter
