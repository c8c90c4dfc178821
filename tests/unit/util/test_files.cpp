#include <gtest/gtest.h>

#include <algorithm>
#include <csignal>
#include <filesystem>
#include <fstream>
#include <iterator>

#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

#include "util/errors.hpp"
#include "util/file_writer.hpp"
#include "util/files.hpp"

namespace kestrix::util {
namespace {

TEST(IsValidUtf8, AcceptsWellFormedRejectsTheRest) {
    struct Case {
        std::string text;
        bool valid;
    };
    const std::vector<Case> cases = {
        {"", true},
        {"plain ASCII", true},
        {"Z\xC3\xBCrich \xE2\x80\x94 \xF0\x9F\x8F\x83", true},  // ü, em dash, runner emoji
        {"\xEF\xBB\xBF"
         "bom",
         true},
        {"\xFF", false},
        {"\xC3", false},              // cut short
        {"\xC0\xAF", false},          // overlong "/"
        {"\xED\xA0\x80", false},      // a UTF-16 surrogate
        {"\xF4\x90\x80\x80", false},  // beyond U+10FFFF
        {std::string("a\0b", 3), true},
        {"\xEF\xBF\xBF", true},       // U+FFFF
        {"\xF4\x8F\xBF\xBF", true},   // U+10FFFF
        {"\xE0\x80\x80", false},      // overlong 3-byte form
        {"\xF0\x80\x80\x80", false},  // overlong 4-byte form
        {"\x80", false},              // a continuation byte alone
        {"ab\xE2\x82", false},        // cut short at the end
        {"\xE2\x28\xA1", false},      // bad continuation
        {std::string(20, 'a') + "\xC3\xA9" + std::string(20, 'b'), true},
        {std::string(20, 'a') + "\xFF" + std::string(20, 'b'), false},
    };
    for (const auto& c : cases) EXPECT_EQ(is_valid_utf8(c.text), c.valid) << testing::PrintToString(c.text);
}

TEST(ReadFile, MissingFileIsAnOsError) {
    EXPECT_THROW(read_file("/nonexistent/kestrix/file"), OsError);
    EXPECT_EQ(read_file_if_present("/nonexistent/kestrix/file"), std::nullopt);
    EXPECT_THROW(read_file_if_present(std::filesystem::temp_directory_path().string()), OsError);
}

class WriteToFile : public testing::Test {
protected:
    // The names in a directory, sorted.
    static std::vector<std::string> names_in(const std::filesystem::path& dir) {
        std::vector<std::string> names;
        for (const auto& entry : std::filesystem::directory_iterator(dir))
            names.push_back(entry.path().filename().string());
        std::sort(names.begin(), names.end());
        return names;
    }

    void SetUp() override {
        dir_ = std::filesystem::temp_directory_path() / ("kestrix-write-" + std::to_string(::getpid()));
        std::filesystem::create_directories(dir_);
    }
    void TearDown() override { std::filesystem::remove_all(dir_); }
    std::filesystem::path dir_;
};

TEST_F(WriteToFile, WritesWholeAndReplacesLeavingNoTemporaryFile) {
    const std::string file = (dir_ / "user.json").string();
    write_to_file(file, "{\"a\": 1}\n", Mode::text, 0);
    write_to_file(file, "{}", Mode::text, 0);
    EXPECT_EQ(read_file(file), "{}");
    const std::string zip = (dir_ / "a.zip").string();
    const std::string bytes("PK\x03\x04\xff\x00", 6);
    write_to_file(zip, bytes, Mode::binary, 0);
    EXPECT_EQ(read_file(zip), bytes);
    std::vector<std::string> names;
    for (const auto& entry : std::filesystem::directory_iterator(dir_)) {
        names.push_back(entry.path().filename().string());
    }
    std::sort(names.begin(), names.end());
    EXPECT_EQ(names, (std::vector<std::string>{"a.zip", "user.json"}));
}

TEST_F(WriteToFile, InPiecesTheFileAppearsWholeOrNotAtAll) {
    const std::string file = (dir_ / "a.gpx").string();
    write_to_file(file, "old", Mode::text, 0);
    const auto give = [](std::vector<std::string> pieces) {
        return [pieces](const PieceSink& sink) {
            for (const auto& piece : pieces) sink(piece);
        };
    };
    write_in_pieces(file, Mode::text, 1700000000, give({"<a>", "</a>\n"}));
    EXPECT_EQ(read_file(file), "<a></a>\n");
    // A text piece that is no UTF-8, or a producer that fails, leaves the earlier file.
    EXPECT_THROW(write_in_pieces(file, Mode::text, 0, give({"<b>", "\xC3"})), Failure);
    EXPECT_THROW(write_in_pieces(file, Mode::text, 0,
                                 [](const PieceSink& sink) {
                                     sink("<c>");
                                     throw OsError("gone");
                                 }),
                 OsError);
    EXPECT_EQ(read_file(file), "<a></a>\n");
    write_in_pieces(file, Mode::binary, 0, give({"\xC3", "\xFF"}));
    EXPECT_EQ(read_file(file), "\xC3\xFF");
    EXPECT_EQ(names_in(dir_), std::vector<std::string>{"a.gpx"});
}

TEST_F(WriteToFile, FileTimeSetsAccessAndModificationTime) {
    const std::string file = (dir_ / "activity_1.gpx").string();
    write_to_file(file, "<gpx/>", Mode::text, 1591074309);
    struct stat info {};
    ASSERT_EQ(::stat(file.c_str(), &info), 0);
    EXPECT_EQ(info.st_mtim.tv_sec, 1591074309);
    EXPECT_EQ(info.st_atim.tv_sec, 1591074309);
}

TEST_F(WriteToFile, FailuresLeaveTheEarlierFileAlone) {
    const std::string file = (dir_ / "t.json").string();
    write_to_file(file, "old", Mode::text, 0);
    EXPECT_THROW(write_to_file(file, "\xff", Mode::text, 0), Failure);  // not UTF-8
    EXPECT_EQ(read_file(file), "old");
    EXPECT_THROW(write_to_file((dir_ / "missing" / "x").string(), "x", Mode::text, 0), OsError);
}

TEST_F(WriteToFile, SameOrOtherBytesReplaceTheFileAndAFileTimeApplies) {
    const std::string file = (dir_ / "activity_1_zones.json").string();
    write_to_file(file, "[1, 2]", Mode::text, 0);
    write_to_file(file, "[1, 2]", Mode::text, 2000);  // a file time still applies
    struct stat after {};
    ASSERT_EQ(::stat(file.c_str(), &after), 0);
    EXPECT_EQ(after.st_mtim.tv_sec, 2000);
    EXPECT_EQ(read_file(file), "[1, 2]");

    for (const std::string& other : {std::string("[1, 3]"), std::string("[1, 2, 3]"), std::string("[1]")}) {
        write_to_file(file, other, Mode::text, 0);
        EXPECT_EQ(read_file(file), other);
    }
}

TEST_F(WriteToFile, ALinkToTheSameBytesIsReplacedByAFile) {
    const std::string elsewhere = (dir_ / "elsewhere.json").string();
    write_to_file(elsewhere, "{}", Mode::text, 0);
    const std::string file = (dir_ / "user.json").string();
    std::filesystem::create_symlink(elsewhere, file);
    write_to_file(file, "{}", Mode::text, 0);
    EXPECT_FALSE(std::filesystem::is_symlink(file));
    EXPECT_EQ(read_file(file), "{}");
}

TEST_F(WriteToFile, ReadFileGivesEveryByte) {
    const std::string file = (dir_ / "big.bin").string();
    std::string bytes(std::size_t{300} * 1024, '\0');
    for (std::size_t i = 0; i < bytes.size(); ++i) bytes[i] = static_cast<char>(i * 7);
    write_to_file(file, bytes, Mode::binary, 0);
    EXPECT_EQ(read_file(file), bytes);
    EXPECT_EQ(read_file_if_present(file), bytes);
    write_to_file(file, "", Mode::binary, 0);
    EXPECT_EQ(read_file(file), "");
}

TEST_F(WriteToFile, AnAtomicFileAppearsOnlyWhenCommitted) {
    const std::string file = (dir_ / "activity_1.fit").string();
    write_to_file(file, "old", Mode::binary, 0);
    {
        AtomicFile abandoned(file);
        abandoned.write("half of the n");
    }
    EXPECT_EQ(read_file(file), "old");
    EXPECT_FALSE(std::filesystem::exists(temporary_name_for(file)));

    AtomicFile whole(file);
    whole.write("new ");
    whole.write("bytes");
    EXPECT_EQ(read_file(file), "old");
    whole.commit();
    EXPECT_EQ(read_file(file), "new bytes");
    EXPECT_FALSE(std::filesystem::exists(temporary_name_for(file)));
}

TEST_F(WriteToFile, AnAtomicFileNeverWritesThroughWhatLiesUnderItsTemporaryName) {
    const std::string file = (dir_ / "activity_2.fit").string();
    const std::string victim = (dir_ / "victim.txt").string();
    write_to_file(victim, "keep", Mode::text, 0);
    // A stale temporary of an earlier process, a link and a hard link planted there.
    for (int planted = 0; planted < 3; ++planted) {
        const std::string temporary = temporary_name_for(file);
        if (planted == 0) write_to_file(temporary, "stale", Mode::text, 0);
        if (planted == 1) std::filesystem::create_symlink(victim, temporary);
        if (planted == 2) std::filesystem::create_hard_link(victim, temporary);
        AtomicFile atomic(file);
        atomic.write("fit");
        atomic.commit();
        EXPECT_EQ(read_file(file), "fit") << planted;
        EXPECT_EQ(read_file(victim), "keep") << planted;
        EXPECT_FALSE(std::filesystem::is_symlink(file)) << planted;
        EXPECT_FALSE(std::filesystem::exists(temporary)) << planted;
    }
}

TEST_F(WriteToFile, RewritesLeaveEachTheirOwnTextAndNoTemporaryFile) {
    const std::string file = (dir_ / "record.json").string();
    // Growing, shrinking and equal lengths: each rewrite must leave exactly its own text.
    for (const char* text : {"{\"ids\": []}", "{\"ids\": [\"1\"]}", "{\"ids\": [\"1\", \"2\"]}", "{}",
                             "{\"ids\": [\"3\"]}", "{\"ids\": [\"4\"]}"}) {
        write_to_file(file, text, Mode::text, 0);
        EXPECT_EQ(read_file(file), text);
    }
    EXPECT_THROW(write_to_file(file, "\xff", Mode::text, 0), Failure);
    EXPECT_EQ(read_file(file), "{\"ids\": [\"4\"]}");
    EXPECT_EQ(names_in(dir_), (std::vector<std::string>{"record.json"}));
}

TEST_F(WriteToFile, AReaderOfTheOldFileKeepsSeeingAllOfIt) {
    const std::string file = (dir_ / "record.json").string();
    write_to_file(file, "{\"ids\": [\"1\", \"2\"]}", Mode::text, 0);
    std::ifstream reader(file, std::ios::binary);
    write_to_file(file, "{}", Mode::text, 0);
    const std::string seen((std::istreambuf_iterator<char>(reader)), std::istreambuf_iterator<char>());
    EXPECT_EQ(seen, "{\"ids\": [\"1\", \"2\"]}");
    EXPECT_EQ(read_file(file), "{}");
}

TEST_F(WriteToFile, ALinkIsReplacedNotWrittenThrough) {
    const std::string elsewhere = (dir_ / "elsewhere.json").string();
    write_to_file(elsewhere, "old", Mode::text, 0);
    const std::string file = (dir_ / "user.json").string();
    std::filesystem::create_symlink(elsewhere, file);
    write_to_file(file, "new", Mode::text, 0);
    EXPECT_FALSE(std::filesystem::is_symlink(file));
    EXPECT_EQ(read_file(file), "new");
    EXPECT_EQ(read_file(elsewhere), "old");
}

TEST_F(WriteToFile, ATemporaryFileLeftByAnEarlierProcessIsReplaced) {
    const std::string file = (dir_ / "user.json").string();
    const std::string elsewhere = (dir_ / "elsewhere.json").string();
    write_to_file(elsewhere, "keep", Mode::text, 0);
    // A plain file, and a link whose target must not be written.
    std::filesystem::create_symlink(elsewhere, temporary_name_for(file));
    write_to_file(file, "one", Mode::text, 0);
    std::ofstream(temporary_name_for(file), std::ios::binary) << "stale and longer";
    write_to_file(file, "two", Mode::text, 0);
    EXPECT_EQ(read_file(file), "two");
    EXPECT_EQ(read_file(elsewhere), "keep");
    EXPECT_EQ(names_in(dir_), (std::vector<std::string>{"elsewhere.json", "user.json"}));
}

TEST_F(WriteToFile, ANewFileGetsThePermissionsTheUmaskLeaves) {
    const std::string file = (dir_ / "user.json").string();
    for (const auto& [mask, mode] : {std::pair<mode_t, mode_t>{022, 0644}, {077, 0600}, {002, 0664}}) {
        const mode_t saved = ::umask(mask);
        write_to_file(file, "{}", Mode::text, 0);
        ::umask(saved);
        struct stat info {};
        ASSERT_EQ(::stat(file.c_str(), &info), 0);
        EXPECT_EQ(info.st_mode & 0777, mode) << std::oct << mask;
    }
}

TEST_F(WriteToFile, AFailedWriteLeavesTheOldFileAndNoTemporary) {
    // A directory in the target's place: everything is written, the rename fails.
    std::filesystem::create_directory(dir_ / "activity_1.gpx");
    std::ofstream(dir_ / "activity_1.gpx" / "inside", std::ios::binary) << "x";
    EXPECT_THROW(write_to_file((dir_ / "activity_1.gpx").string(), "<gpx/>", Mode::text, 1591074309),
                 OsError);
    EXPECT_TRUE(std::filesystem::is_directory(dir_ / "activity_1.gpx"));
    EXPECT_EQ(names_in(dir_), (std::vector<std::string>{"activity_1.gpx"}));

    // A write that stops midway: the file size limit cuts it after 4 kB.
    const std::string file = (dir_ / "activity_2.gpx").string();
    write_to_file(file, "old", Mode::text, 0);
    rlimit saved{};
    ASSERT_EQ(::getrlimit(RLIMIT_FSIZE, &saved), 0);
    const auto previous = std::signal(SIGXFSZ, SIG_IGN);
    rlimit small = saved;
    small.rlim_cur = 4096;
    ASSERT_EQ(::setrlimit(RLIMIT_FSIZE, &small), 0);
    EXPECT_THROW(write_to_file(file, std::string(100000, 'x'), Mode::text, 0), OsError);
    ::setrlimit(RLIMIT_FSIZE, &saved);
    std::signal(SIGXFSZ, previous);
    EXPECT_EQ(read_file(file), "old");
    EXPECT_EQ(names_in(dir_), (std::vector<std::string>{"activity_1.gpx", "activity_2.gpx"}));
}

// The name limit leaves room for the temporary name of the atomic write.
TEST(MaxWrittenName, ItsTemporaryNameFitsTheFileSystem) {
    const std::filesystem::path dir =
        std::filesystem::temp_directory_path() / ("kestrix-name-limit-" + std::to_string(::getpid()));
    std::filesystem::create_directories(dir);
    const std::string longest = (dir / std::string(MAX_WRITTEN_NAME_BYTES, 'n')).string();
    EXPECT_EQ(std::filesystem::path(temporary_name_for(longest)).filename().string().size(),
              1 + MAX_WRITTEN_NAME_BYTES + 9 + std::to_string(::getpid()).size());
    write_to_file(longest, "x", Mode::text, 0);
    EXPECT_TRUE(std::filesystem::is_regular_file(longest));
    std::filesystem::remove_all(dir);
}

TEST(FailureMessage, ShowsAVeryLongPathByItsEnds) {
    const std::string head = "/tmp/kestrix-no-such-folder/";
    const std::string path = head + std::string(100000, 'n') + ".gpx";
    try {
        write_to_file(path, "x", Mode::text, 0);
        ADD_FAILURE() << "no failure";
    } catch (const OsError& failure) {
        const std::string message = failure.what();
        EXPECT_LT(message.size(), 400U);
        EXPECT_TRUE(message.starts_with("cannot write " + head + "nnn")) << message;
        EXPECT_NE(message.find("n\u2026n"), std::string::npos) << message;
        EXPECT_NE(message.find("nnn.gpx: "), std::string::npos) << message;
    }
}

}  // namespace
}  // namespace kestrix::util
