#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <fstream>
#include <sstream>

#include <sys/stat.h>
#include <unistd.h>
#include <zip.h>

#include "../csv/log_capture.hpp"
#include "export/unzip.hpp"
#include "util/archive_member.hpp"
#include "util/errors.hpp"
#include "util/files.hpp"
#include "zip_bytes.hpp"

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
    for (const auto& c : cases) EXPECT_EQ(util::member_file_name(c.stored), c.name) << c.stored;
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
        util::write_to_file(path, testing_support::zip_bytes(members), util::Mode::binary, 0);
        return path;
    }

    std::vector<std::string> target_files() const {
        std::vector<std::string> names;
        for (const auto& entry : fs::directory_iterator(dir_ / "target"))
            names.push_back(entry.path().filename());
        std::sort(names.begin(), names.end());
        return names;
    }

    fs::path dir_;
};

TEST_F(UnpackArchive, MembersAreRenamedWithPrefixAndSuffix) {
    const std::string zip =
        archive({{"1234567890_ACTIVITY.fit", "FIT"}, {"notes.txt", "n"}, {"folder/", ""}});
    EXPECT_TRUE(unpack_archive(zip, (dir_ / "target").string(), "1234567890", "20180308-122322-",
                               "_Morning_Run", 1591074309));
    EXPECT_EQ(target_files(), (std::vector<std::string>{"20180308-122322-activity_1234567890_Morning_Run.fit",
                                                        "20180308-122322-activity_notes_Morning_Run.txt"}));
    const std::string fit =
        (dir_ / "target" / "20180308-122322-activity_1234567890_Morning_Run.fit").string();
    EXPECT_EQ(util::read_file(fit), "FIT");
    struct stat info {};
    ASSERT_EQ(::stat(fit.c_str(), &info), 0);
    EXPECT_EQ(info.st_mtim.tv_sec, 1591074309);
}

TEST_F(UnpackArchive, MembersNeverLeaveTheTargetDirectory) {
    const std::string zip = archive({{"../../escaped_ACTIVITY.fit", "x"}, {"/abs/7.gpx", "y"}});
    EXPECT_TRUE(unpack_archive(zip, (dir_ / "target").string(), "7", "", "", 0));
    EXPECT_EQ(target_files(), (std::vector<std::string>{"activity_7.gpx", "activity_escaped.fit"}));
    EXPECT_FALSE(fs::exists(dir_ / "escaped_ACTIVITY.fit"));
    EXPECT_FALSE(fs::exists(dir_.parent_path() / "escaped_ACTIVITY.fit"));
}

TEST_F(UnpackArchive, AMemberMayNotReplaceAnotherActivitysFile) {
    std::ofstream(dir_ / "target" / "activity_999.fit") << "other activity";
    const std::string zip = archive({{"999.fit", "intruder"}});
    EXPECT_THROW((void)unpack_archive(zip, (dir_ / "target").string(), "123", "", "", 0), Failure);
    EXPECT_EQ(util::read_file((dir_ / "target" / "activity_999.fit").string()), "other activity");

    // The activity's own earlier file is simply replaced.
    std::ofstream(dir_ / "target" / "activity_123.txt") << "old";
    EXPECT_TRUE(
        unpack_archive(archive({{"123_ACTIVITY.txt", "new"}}), (dir_ / "target").string(), "123", "", "", 0));
    EXPECT_EQ(util::read_file((dir_ / "target" / "activity_123.txt").string()), "new");
}

TEST_F(UnpackArchive, ABrokenArchiveIsAFailure) {
    const std::string path = (dir_ / "broken.zip").string();
    std::ofstream(path) << "not a zip";
    EXPECT_THROW((void)unpack_archive(path, (dir_ / "target").string(), "1", "", "", 0), Failure);
}

// A spanned archive that came in one piece opens with a marker, and its
// offsets count the marker's four bytes.
std::string spanned_in_one_piece(std::string archive, std::string_view marker) {
    const auto shift = [&](std::size_t at) {
        std::uint32_t offset = 0;
        std::memcpy(&offset, archive.data() + at, 4);
        offset += 4;
        std::memcpy(archive.data() + at, &offset, 4);
    };
    for (auto at = archive.find("PK\x01\x02"); at != std::string::npos;
         at = archive.find("PK\x01\x02", at + 1))
        shift(at + 42);                       // the member's local header
    shift(archive.rfind("PK\x05\x06") + 16);  // the central directory
    return std::string(marker) + archive;
}

TEST_F(UnpackArchive, ASpannedArchiveInOnePieceIsUnpackedLikeAnyOther) {
    const std::string plain = util::read_file(archive({{"5_ACTIVITY.fit", "FIT"}}));
    for (const std::string_view marker : {std::string_view("PK\x07\x08", 4), std::string_view("PK00")}) {
        fs::remove_all(dir_ / "target");
        fs::create_directories(dir_ / "target");
        const std::string path = (dir_ / "spanned.zip").string();
        util::write_to_file(path, spanned_in_one_piece(plain, marker), util::Mode::binary, 0);
        EXPECT_TRUE(unpack_archive(path, (dir_ / "target").string(), "5", "", "", 0)) << marker;
        EXPECT_EQ(util::read_file((dir_ / "target" / "activity_5.fit").string()), "FIT") << marker;
    }
}

TEST_F(UnpackArchive, AMemberMayReplaceOnlyAFileNamedAfterTheActivityItself) {
    struct Case {
        std::string existing;
        std::string member;
        bool replaced;
    };
    const std::vector<Case> cases = {
        {"activity_123.fit", "123_ACTIVITY.fit", true},
        {"activity_123.fit", "123.fit", true},
        {"activity_1234.fit", "1234.fit", false},  // another activity whose id begins with 123
        {"activity_1234.fit", "1234_ACTIVITY.fit", false},
        {"activity_12.fit", "12.fit", false},
        {"activity_123_laps.fit", "123_laps.fit", false},
        {"activity_999.fit", "999.fit", false},
        // The GPX and TCX an archive may hold beside the FIT file, under every name form.
        {"activity_123.gpx", "123_ACTIVITY.gpx", true},
        {"activity_123.tcx", "123.tcx", true},
        {"activity_999.gpx", "999.gpx", false},
        {"activity_999.tcx", "999_ACTIVITY.tcx", false},
        {"activity_1234.gpx", "1234_ACTIVITY.gpx", false},
        {"activity_1234.tcx", "1234.tcx", false},
        {"activity_12.tcx", "12.tcx", false},
        {"activity_999.gpx", "sub/999.gpx", false},
    };
    const std::string target = (dir_ / "target").string();
    for (const auto& c : cases) {
        fs::remove_all(dir_ / "target");
        fs::create_directories(dir_ / "target");
        std::ofstream(dir_ / "target" / c.existing) << "before";
        const std::string zip = archive({{c.member, "after"}});
        if (c.replaced) {
            EXPECT_TRUE(unpack_archive(zip, target, "123", "", "", 0)) << c.member;
        } else {
            try {
                (void)unpack_archive(zip, target, "123", "", "", 0);
                ADD_FAILURE() << c.member << " replaced " << c.existing;
            } catch (const Failure& failure) {
                EXPECT_EQ(failure.what(), "the archive of activity 123 holds the member " + c.member +
                                              ", which would replace " + target + "/" + c.existing);
            }
        }
        EXPECT_EQ(util::read_file((dir_ / "target" / c.existing).string()), c.replaced ? "after" : "before")
            << c.member;
        EXPECT_EQ(target_files(), std::vector<std::string>{c.existing}) << c.member;
    }
}

TEST_F(UnpackArchive, AnIntruderStopsTheArchiveBeforeAnyMemberIsWritten) {
    for (const char* extension : {".fit", ".gpx", ".tcx"}) {
        fs::remove_all(dir_ / "target");
        fs::create_directories(dir_ / "target");
        const std::string other = std::string("activity_1234") + extension;
        std::ofstream(dir_ / "target" / other) << "other activity";
        const std::string zip =
            archive({{"123_ACTIVITY.fit", "own"}, {std::string("1234") + extension, "intruder"}});
        EXPECT_THROW((void)unpack_archive(zip, (dir_ / "target").string(), "123", "", "", 0), Failure)
            << other;
        EXPECT_EQ(target_files(), std::vector<std::string>{other});
        EXPECT_EQ(util::read_file((dir_ / "target" / other).string()), "other activity");
    }
}

TEST_F(UnpackArchive, EveryMembersRenamingIsLoggedFromItsUnpackedPathToItsNewName) {
    const std::string target = (dir_ / "target").string();
    const std::string zip =
        archive({{"1234567890_ACTIVITY.fit", "FIT"}, {"../up/notes.txt", "n"}, {"folder/", ""}});
    const csv::testing_log::LogCapture log;
    EXPECT_TRUE(unpack_archive(zip, target, "1234567890", "20180308-122322-", "_Morning_Run", 0));
    EXPECT_EQ(log.lines(), "debug renaming " + target + "/1234567890_ACTIVITY.fit to " + target +
                               "/20180308-122322-activity_1234567890_Morning_Run.fit\n"
                               "debug renaming " +
                               target + "/notes.txt to " + target +
                               "/20180308-122322-activity_notes_Morning_Run.txt\n");
}

TEST_F(UnpackArchive, AnArchiveWithoutMembersUnpacksToNothing) {
    const std::string path = (dir_ / "empty.zip").string();
    util::write_to_file(path, testing_support::EMPTY_ZIP, util::Mode::binary, 0);
    const csv::testing_log::LogCapture log;
    EXPECT_TRUE(unpack_archive(path, (dir_ / "target").string(), "1", "", "", 0));
    EXPECT_TRUE(target_files().empty());
    EXPECT_EQ(log.lines(), "");
}

// Zeros pack small, which is what makes an archive a bomb.
std::string zeros(std::size_t size) {
    return std::string(size, '\0');
}

std::vector<std::pair<std::string, std::string>> many_members(int count) {
    std::vector<std::pair<std::string, std::string>> members;
    for (int i = 0; i < count; ++i) members.emplace_back("part" + std::to_string(i) + ".fit", "x");
    return members;
}

std::string warnings(const std::string& log_lines) {
    std::istringstream lines(log_lines);
    std::string kept;
    for (std::string line; std::getline(lines, line);) {
        if (line.starts_with("warning ")) kept += line + "\n";
    }
    return kept;
}

// Makes the archive's headers declare `size` as the member's unpacked size.
void declare_size(const std::string& path, const std::string& member, std::uint32_t size) {
    std::string bytes = util::read_file(path);
    struct Header {
        std::string signature;
        std::size_t size_at, name_length_at, name_at;
    };
    for (const Header& header : {Header{"PK\x03\x04", 22, 26, 30}, Header{"PK\x01\x02", 24, 28, 46}}) {
        for (auto at = bytes.find(header.signature); at != std::string::npos;
             at = bytes.find(header.signature, at + 1)) {
            std::uint16_t name_length = 0;
            std::memcpy(&name_length, bytes.data() + at + header.name_length_at, 2);
            if (bytes.compare(at + header.name_at, name_length, member) == 0) {
                std::memcpy(bytes.data() + at + header.size_at, &size, 4);
            }
        }
    }
    util::write_to_file(path, bytes, util::Mode::binary, 0);
}

TEST_F(UnpackArchive, AnArchiveOverACapIsKeptPackedAndNothingOfItUnpacked) {
    constexpr std::uint64_t mib = 1 << 20;
    struct Case {
        std::string what;
        std::vector<std::pair<std::string, std::string>> members;
        UnpackLimits limits;
        std::string cap;
        std::uint32_t lie = 0;  // a declared size other than the true one, for "9_ACTIVITY.fit"
    };
    const std::vector<Case> cases = {
        {"many members", many_members(101), {}, "holds more than 100 members"},
        {"large in sum",
         {{"9_ACTIVITY.fit", zeros(600 * 1024)}, {"9.gpx", zeros(600 * 1024)}},
         {.max_unpacked_bytes = mib},
         "would unpack to more than 1 MiB"},
        {"small but packed a hundredfold",
         {{"9_ACTIVITY.fit", zeros(2 * mib)}},
         {.ratio_free_bytes = mib},
         "would unpack to more than 100 times its size"},
        {"declared larger than a GiB",
         {{"9_ACTIVITY.fit", "x"}},
         {},
         "would unpack to more than 1 GiB",
         0x80000000U},
        // Only the copying finds out, after the first member is already copied.
        {"declared smaller than it is",
         {{"9.gpx", "gpx"}, {"9_ACTIVITY.fit", zeros(2 * mib)}},
         {.max_unpacked_bytes = mib},
         "would unpack to more than 1 MiB",
         10},
    };
    for (const auto& c : cases) {
        fs::remove_all(dir_ / "target");
        fs::create_directories(dir_ / "target");
        const std::string zip = archive(c.members);
        if (c.lie != 0) declare_size(zip, "9_ACTIVITY.fit", c.lie);
        const csv::testing_log::LogCapture log;
        EXPECT_FALSE(unpack_archive(zip, (dir_ / "target").string(), "9", "", "", 0, c.limits)) << c.what;
        EXPECT_EQ(warnings(log.lines()), "warning The archive " + zip + " " + c.cap + "; kept it packed.\n")
            << c.what;
        EXPECT_EQ(target_files(), std::vector<std::string>{}) << c.what;  // no temporary either
        EXPECT_TRUE(fs::is_regular_file(zip)) << c.what;
    }
}

// Each member alone stays under the cap on unpacked bytes, and the directory
// understates the second: only counting the whole archive while it is copied
// finds it too large.
TEST_F(UnpackArchive, TheCapOnUnpackedBytesCountsEveryMemberTogether) {
    constexpr std::uint64_t mib = 1 << 20;
    const std::string zip = archive({{"9.gpx", zeros(600 * 1024)}, {"9_ACTIVITY.fit", zeros(600 * 1024)}});
    declare_size(zip, "9_ACTIVITY.fit", 10);
    const csv::testing_log::LogCapture log;
    const UnpackLimits limits{.max_unpacked_bytes = mib};
    EXPECT_FALSE(unpack_archive(zip, (dir_ / "target").string(), "9", "", "", 0, limits));
    EXPECT_EQ(warnings(log.lines()),
              "warning The archive " + zip + " would unpack to more than 1 MiB; kept it packed.\n");
    EXPECT_EQ(target_files(), std::vector<std::string>{});
}

TEST_F(UnpackArchive, AnArchiveUpToTheCapsIsUnpacked) {
    struct Case {
        std::string what;
        std::vector<std::pair<std::string, std::string>> members;
        UnpackLimits limits;
        std::size_t files;
    };
    const std::vector<Case> cases = {
        {"a hundred members", many_members(100), {}, 100},
        {"exactly the total", {{"9_ACTIVITY.fit", zeros(1 << 20)}}, {.max_unpacked_bytes = 1 << 20}, 1},
        // Small enough that its ratio does not matter.
        {"packed a hundredfold but small", {{"9_ACTIVITY.fit", zeros(1 << 20)}}, {}, 1},
    };
    for (const auto& c : cases) {
        fs::remove_all(dir_ / "target");
        fs::create_directories(dir_ / "target");
        EXPECT_TRUE(unpack_archive(archive(c.members), (dir_ / "target").string(), "9", "", "", 0, c.limits))
            << c.what;
        EXPECT_EQ(target_files().size(), c.files) << c.what;
    }
}

// Lets the peak resident memory start again from what is resident now.
void reset_peak_memory() {
    std::ofstream("/proc/self/clear_refs") << "5";
}

// The peak resident memory of this process in bytes.
std::uint64_t peak_memory() {
    std::ifstream status("/proc/self/status");
    for (std::string line; std::getline(status, line);) {
        if (line.starts_with("VmHWM:")) return std::stoull(line.substr(6)) * 1024;
    }
    return 0;
}

TEST_F(UnpackArchive, AMemberIsCopiedWithoutBeingHeldInMemory) {
    constexpr std::uint64_t member_size = std::uint64_t{160} << 20;
    const std::string zeros_file = (dir_ / "zeros").string();
    std::ofstream(zeros_file).close();
    fs::resize_file(zeros_file, member_size);
    const std::string path = (dir_ / "big.zip").string();
    int error = 0;
    zip_t* zip = zip_open(path.c_str(), ZIP_CREATE | ZIP_TRUNCATE, &error);
    const zip_int64_t index = zip_file_add(zip, "5_ACTIVITY.fit",
                                           zip_source_file(zip, zeros_file.c_str(), 0, -1), ZIP_FL_ENC_UTF_8);
    zip_set_file_compression(zip, static_cast<zip_uint64_t>(index), ZIP_CM_STORE, 0);  // within every ratio
    ASSERT_EQ(zip_close(zip), 0);
    fs::remove(zeros_file);

    reset_peak_memory();
    const std::uint64_t before = peak_memory();
    ASSERT_GT(before, 0U);
    EXPECT_TRUE(unpack_archive(path, (dir_ / "target").string(), "5", "", "", 0));
    EXPECT_LT(peak_memory() - before, std::uint64_t{64} << 20);
    EXPECT_EQ(fs::file_size(dir_ / "target" / "activity_5.fit"), member_size);
}

}  // namespace
}  // namespace kestrix::exporter
