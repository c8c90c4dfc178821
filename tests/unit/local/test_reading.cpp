#include "local/reading.hpp"

#include <algorithm>
#include <csignal>
#include <filesystem>

#include <gtest/gtest.h>

#include "local/archive_stack.hpp"
#include "local_samples.hpp"
#include "util/files.hpp"
#include "util/interrupt.hpp"

namespace kestrix::local {
namespace {

namespace fs = std::filesystem;
using namespace testing_support;  // NOLINT(google-build-using-namespace)

constexpr std::int64_t T = SOME_START;
const std::string PARTS = "DI_CONNECT/DI-Connect-Uploaded-Files/";

struct Folders {
    TempFolder root{"local-reading"};
    fs::path given = root.path() / "given";
    fs::path temporary = root.path() / "export";
    Folders() {
        fs::create_directories(given);
        fs::create_directories(temporary);
    }
    Scan read(const fs::path& path, const ReadLimits& limits = {}, const Progress& progress = {}) const {
        Scan scan;
        read_given(path.string(), temporary.string(), scan, limits, progress);
        return scan;
    }
};

// "path > a > b" of a found file, relative to the given folder.
std::string where_in(const Folders& folders, const FoundFile& file) {
    Locator relative = file.where;
    relative.path = fs::relative(relative.path, folders.given).string();
    return describe(relative);
}

// The account export's shape: two nested parts beside the summary documents.
std::string account_export() {
    const std::string part1 = zip_of({{"user@example.com_1001.fit", activity_fit(T, 3600)},
                                      {"user@example.com_1002.fit", fit_file(32, {}, T + 100, T + 100)},
                                      {"walk.gpx", gpx_file({T + 86400, T + 86400 + 1800})}});
    const std::string part2 =
        zip_of({{"tri.fit", fit_file(4, {{T + 2 * 86400, 1800}, {T + 2 * 86400 + 1800, 3600}})},
                {"ride.TCX", tcx_file({T + 3 * 86400, T + 3 * 86400 + 600})},
                {"notes.txt", "not read"}});
    return zip_of({{"DI_CONNECT/DI-Connect-Fitness/user_0_summarizedActivities.json", "[]"},
                   {PARTS, ""},
                   {PARTS + "UploadedFiles_0-_Part1.zip", part1},
                   {PARTS + "UploadedFiles_0-_Part2.zip", part2}});
}

TEST(ReadGiven, FindsTheActivityFilesOfNestedPartsByContent) {
    const Folders folders;
    write_bytes(folders.given / "Garmin_Download.zip", account_export());
    const Scan scan = folders.read(folders.given / "Garmin_Download.zip");
    EXPECT_EQ(scan.warnings, std::vector<std::string>{});
    EXPECT_EQ(scan.files, 5U);
    EXPECT_EQ(scan.not_activities, 1U);
    EXPECT_EQ(scan.archives, 3U);
    struct Expected {
        Kind kind;
        std::int64_t start;
        std::optional<std::int64_t> length;
        std::size_t sessions;
        std::string where;
    };
    const std::string outer = "Garmin_Download.zip > " + PARTS;
    const std::vector<Expected> expected = {
        {Kind::fit, T, 3600, 1, outer + "UploadedFiles_0-_Part1.zip > user@example.com_1001.fit"},
        {Kind::gpx, T + 86400, 1800, 0, outer + "UploadedFiles_0-_Part1.zip > walk.gpx"},
        {Kind::fit, T + 2 * 86400, 5400, 2, outer + "UploadedFiles_0-_Part2.zip > tri.fit"},
        {Kind::tcx, T + 3 * 86400, 600, 0, outer + "UploadedFiles_0-_Part2.zip > ride.TCX"},
    };
    ASSERT_EQ(scan.activities.size(), expected.size());
    for (std::size_t i = 0; i < expected.size(); ++i) {
        SCOPED_TRACE(i);
        const FoundFile& found = scan.activities[i];
        EXPECT_EQ(found.kind, expected[i].kind);
        EXPECT_EQ(found.start, expected[i].start);
        EXPECT_EQ(found.length, expected[i].length);
        EXPECT_EQ(found.session_starts.size(), expected[i].sessions);
        EXPECT_EQ(where_in(folders, found), expected[i].where);
        EXPECT_GT(found.size, 0U);
    }
    EXPECT_EQ(entries_below(folders.temporary), std::vector<std::string>{});
}

TEST(ReadGiven, WalksAFolderAtEveryDepth) {
    const Folders folders;
    write_bytes(folders.given / "GARMIN/Activity/B.FIT", activity_fit(T + 600, 60));
    write_bytes(folders.given / "GARMIN/Activity/a.fit", activity_fit(T, 60));
    write_bytes(folders.given / "old/zipped.zip", zip_of({{"x/y/c.fit", activity_fit(T + 1200, 60)}}));
    write_bytes(folders.given / "old/readme.txt", "not read");
    const Scan scan = folders.read(folders.given);
    EXPECT_EQ(scan.warnings, std::vector<std::string>{});
    std::vector<std::string> where;
    for (const FoundFile& found : scan.activities) where.push_back(where_in(folders, found));
    EXPECT_EQ(where, (std::vector<std::string>{"GARMIN/Activity/B.FIT", "GARMIN/Activity/a.fit",
                                               "old/zipped.zip > x/y/c.fit"}));
}

TEST(ReadGiven, WarnsOfWhatCannotBeReadAndGoesOn) {
    const Folders folders;
    const std::string good = activity_fit(T, 600);
    const std::string stored_part =
        zip_of({{"broken.fit", activity_fit(T + 999, 600), true}, {"fine.fit", good}});
    const std::string bad_member = damaged(stored_part, activity_fit(T + 999, 600));
    const std::string large = zip_of({{"huge.fit", std::string(4096, 'x')}, {"fine.fit", good}});
    const std::string lying = lying_sizes(zip_of({{"lying.fit", std::string(4096, 'x')}}), 100);
    write_bytes(folders.given / "export.zip", zip_of({{"UploadedFiles_1.zip", "PK\x03\x04 but no archive"},
                                                      {"UploadedFiles_2.zip", bad_member},
                                                      {"UploadedFiles_3.zip", large},
                                                      {"UploadedFiles_4.zip", lying},
                                                      {"plain.fit", "no FIT file at all"},
                                                      {"last.fit", good}}));
    ReadLimits limits;
    limits.max_file_bytes = 1024;
    const Scan scan = folders.read(folders.given / "export.zip", limits);
    const std::string at = (folders.given / "export.zip").string() + " > ";
    ASSERT_EQ(scan.warnings.size(), 5U);
    EXPECT_EQ(scan.warnings[0].rfind(at + "UploadedFiles_1.zip: no ZIP archive that can be read", 0), 0U)
        << scan.warnings[0];
    EXPECT_EQ(scan.warnings[1].rfind(at + "UploadedFiles_2.zip > broken.fit: it is damaged", 0), 0U)
        << scan.warnings[1];
    EXPECT_EQ(scan.warnings[2], at + "UploadedFiles_3.zip > huge.fit: it is larger than 1024 bytes");
    EXPECT_EQ(scan.warnings[3], at + "UploadedFiles_4.zip > lying.fit: it is larger than 1024 bytes");
    EXPECT_EQ(scan.warnings[4], at + "plain.fit: no FIT file");
    EXPECT_EQ(scan.activities.size(), 3U);  // fine.fit twice, last.fit
    EXPECT_EQ(scan.files, 7U);
}

TEST(ReadGiven, WarnsOfGivenPathsThatAreNoArchive) {
    const Folders folders;
    write_bytes(folders.given / "notes.txt", "words");
    write_bytes(folders.given / "fake.zip", "words");
    Scan scan;
    read_given((folders.given / "missing").string(), folders.temporary.string(), scan);
    read_given((folders.given / "notes.txt").string(), folders.temporary.string(), scan);
    read_given((folders.given / "fake.zip").string(), folders.temporary.string(), scan);
    ASSERT_EQ(scan.warnings.size(), 3U);
    EXPECT_EQ(scan.warnings[0], (folders.given / "missing").string() + ": no such file or folder");
    EXPECT_EQ(scan.warnings[1], (folders.given / "notes.txt").string() +
                                    ": it is no ZIP archive and no .fit, .gpx or .tcx file");
    EXPECT_EQ(scan.warnings[2].rfind((folders.given / "fake.zip").string() + ": no ZIP archive", 0), 0U);
}

TEST(ReadGiven, StopsAtTheCapsInNestedArchives) {
    struct Case {
        const char* name;
        std::string part;
        ReadLimits limits;
        std::string warning;  // the start of the one warning, after "<given> > part.zip"
        std::size_t found;    // activity files, the one beside the part among them
        bool lying = false;   // the given archive's directory makes the part small
    };
    const std::string fit = activity_fit(T, 600);
    ReadLimits bomb_limits;
    bomb_limits.ratio_free_bytes = 1 << 20;
    ReadLimits few_members;
    few_members.max_members = 3;
    ReadLimits small_file;
    small_file.max_memory_archive_bytes = 16;
    small_file.max_nested_archive_bytes = 100;
    ReadLimits lied_to = small_file;
    lied_to.max_memory_archive_bytes = 4;
    ReadLimits shallow;
    shallow.max_depth = 1;
    const Case cases[] = {
        {"a bomb: zeros that unpack a thousandfold",
         zip_of({{"a.fit", fit}, {"bomb.fit", std::string(std::size_t{8} << 20, '\0')}, {"b.fit", fit}}),
         bomb_limits, ": it would unpack to more than 100 times its size", 2},
        {"too many members", zip_of({{"a.fit", fit}, {"b.fit", fit}, {"c.fit", fit}, {"d.fit", fit}}),
         few_members, ": it holds more than 3 members", 1},
        {"a nested archive larger than the temporary file may grow", zip_of({{"a.fit", fit}}), small_file,
         ": it is larger than 100 bytes", 1},
        {"the same, with a directory that says less", zip_of({{"a.fit", fit}}), lied_to,
         ": it is larger than 100 bytes", 1, true},
        {"nested too deep", zip_of({{"deeper.zip", zip_of({{"a.fit", fit}})}}), shallow,
         " > deeper.zip: archives are nested more than 1 deep", 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const Folders folders;
        const fs::path given = folders.given / "given.zip";
        // Large enough that the bytes unpacked before a bomb is found keep
        // within the given archive's own ratio.
        const std::string bytes =
            zip_of({{"part.zip", c.part}, {"beside.fit", fit}, {"filler.bin", noise(64 << 10)}});
        write_bytes(given, c.lying ? lying_sizes(bytes, 10, true) : bytes);
        const Scan scan = folders.read(given, c.limits);
        EXPECT_EQ(scan.warnings, std::vector<std::string>{given.string() + " > part.zip" + c.warning});
        EXPECT_EQ(scan.activities.size(), c.found);
    }
}

TEST(ReadGiven, CapsTheRatioOfAllThatOneGivenArchiveUnpacks) {
    // 8 KiB of noise eight times packs eightfold; kept as it is in the part,
    // each archive unpacks less than ten times its size, but the given one
    // sixteen times in all.
    std::string block;
    for (int i = 0; i < 8; ++i) block += noise(8192);
    const Folders folders;
    const fs::path given = folders.given / "given.zip";
    write_bytes(given, zip_of({{"part.zip", zip_of({{"a.fit", block, true}})}}));
    ReadLimits limits;
    limits.max_ratio = 10;
    limits.ratio_free_bytes = 0;
    const Scan scan = folders.read(given, limits);
    EXPECT_EQ(scan.warnings,
              std::vector<std::string>{given.string() + ": it would unpack to more than 10 times its size"});
}

TEST(ReadGiven, NeverUsesAStoredNameAsAPath) {
    const Folders folders;
    const std::string fit = activity_fit(T, 600);
    const std::string inner = zip_of({{"../../../escaped.fit", fit}});
    ReadLimits to_file;
    to_file.max_memory_archive_bytes = 16;  // the nested archive goes through the temporary file
    write_bytes(folders.given / "given.zip", zip_of({{"../x.fit", fit},
                                                     {"/tmp/absolute.fit", fit},
                                                     {"..\\..\\windows.fit", fit},
                                                     {"../evil.zip", inner}}));
    const auto before = entries_below(folders.root.path());
    const std::string temporary =
        fs::relative(util::temporary_name_for((folders.temporary / NESTED_ARCHIVE_NAME).string()),
                     folders.root.path())
            .string();
    // While it reads, nothing appears but the temporary file.
    std::vector<std::string> written;
    const Progress progress = [&](const Scan&) {
        for (const auto& entry : entries_below(folders.root.path())) {
            if (std::find(before.begin(), before.end(), entry) == before.end() && entry != temporary)
                written.push_back(entry);
        }
    };
    const Scan scan = folders.read(folders.given / "given.zip", to_file, progress);
    EXPECT_EQ(scan.warnings, std::vector<std::string>{});
    std::vector<std::string> where;
    for (const FoundFile& found : scan.activities) where.push_back(where_in(folders, found));
    EXPECT_EQ(where, (std::vector<std::string>{"given.zip > ../x.fit", "given.zip > /tmp/absolute.fit",
                                               "given.zip > ..\\..\\windows.fit",
                                               "given.zip > ../evil.zip > ../../../escaped.fit"}));
    EXPECT_EQ(written, std::vector<std::string>{});
    EXPECT_EQ(entries_below(folders.root.path()), before);
    EXPECT_FALSE(fs::exists("/tmp/absolute.fit"));
}

TEST(ReadGiven, ReadsALargeNestedArchiveFromOneTemporaryFileThatGoesAfterwards) {
    const Folders folders;
    const std::string fit = activity_fit(T, 600);
    const std::string inner = zip_of({{"a.fit", fit}, {"b.fit", activity_fit(T + 3600, 600)}});
    write_bytes(
        folders.given / "given.zip",
        zip_of({{"part1.zip", inner}, {"part2.zip", zip_of({{"inside.zip", inner}, {"c.fit", fit}})}}));
    ReadLimits limits;
    limits.max_memory_archive_bytes = 16;
    std::vector<std::vector<std::string>> seen;
    const Progress progress = [&](const Scan&) { seen.push_back(entries_below(folders.temporary)); };
    const Scan scan = folders.read(folders.given / "given.zip", limits, progress);
    // A large archive inside the one in the temporary file has no room.
    ASSERT_EQ(scan.warnings.size(), 1U);
    EXPECT_EQ(scan.warnings[0],
              (folders.given / "given.zip").string() +
                  " > part2.zip > inside.zip: it is a large archive inside a large archive");
    EXPECT_EQ(scan.activities.size(), 3U);
    const std::string temporary =
        fs::path(util::temporary_name_for((folders.temporary / NESTED_ARCHIVE_NAME).string()))
            .filename()
            .string();
    ASSERT_EQ(seen.size(), 3U);
    for (const auto& entries : seen) EXPECT_EQ(entries, std::vector<std::string>{temporary});
    // A killed run's copy is one that the leftovers' rules remove.
    EXPECT_TRUE(util::temporary_name_owner(temporary).has_value());
    EXPECT_EQ(entries_below(folders.temporary), std::vector<std::string>{});
}

TEST(ReadGiven, PassesOverALargeNestedArchiveWhenTheFolderForItsFileIsMissing) {
    // A dry run into a folder that does not exist yet: it is not made, and
    // the archive is unpacked nowhere else.
    const Folders folders;
    write_bytes(folders.given / "given.zip", zip_of({{"part.zip", zip_of({{"a.fit", activity_fit(T, 600)}})},
                                                     {"b.fit", activity_fit(T + 3600, 600)}}));
    ReadLimits limits;
    limits.max_memory_archive_bytes = 16;
    const fs::path missing = folders.root.path() / "new-export";
    Scan scan;
    read_given((folders.given / "given.zip").string(), missing.string(), scan, limits);
    EXPECT_EQ(scan.warnings, std::vector<std::string>{(folders.given / "given.zip").string() +
                                                      " > part.zip: it is too large to read in memory, and "
                                                      "there is no folder " +
                                                      missing.string() + " to unpack it in"});
    EXPECT_EQ(scan.activities.size(), 1U);
    EXPECT_FALSE(fs::exists(missing));
    EXPECT_EQ(entries_below(folders.root.path()),
              (std::vector<std::string>{"export", "given", "given/given.zip"}));
}

TEST(ReadGiven, EndsAtCtrlCAndRemovesTheTemporaryFile) {
    const Folders folders;
    const std::string inner =
        zip_of({{"a.fit", activity_fit(T, 600)}, {"b.fit", activity_fit(T + 3600, 600)}});
    write_bytes(folders.given / "given.zip", zip_of({{"part.zip", inner}}));
    ReadLimits limits;
    limits.max_memory_archive_bytes = 16;
    util::install_interrupt_handler();
    std::size_t calls = 0;
    const Progress press = [&](const Scan&) {
        ++calls;
        EXPECT_EQ(entries_below(folders.temporary).size(), 1U);
        ::raise(SIGINT);
    };
    EXPECT_THROW(folders.read(folders.given / "given.zip", limits, press), util::KeyboardInterrupt);
    util::clear_interrupt();
    EXPECT_EQ(calls, 1U);
    EXPECT_EQ(entries_below(folders.temporary), std::vector<std::string>{});
}

TEST(ReadGiven, HoldsASmallNestedArchiveInMemoryAndWritesNothing) {
    const Folders folders;
    write_bytes(folders.given / "given.zip",
                zip_of({{"part.zip", zip_of({{"inside.zip", zip_of({{"a.fit", activity_fit(T, 600)}})}})}}));
    ReadLimits limits;
    std::vector<std::vector<std::string>> seen;
    const Progress progress = [&](const Scan&) { seen.push_back(entries_below(folders.temporary)); };
    const Scan scan = folders.read(folders.given / "given.zip", limits, progress);
    EXPECT_EQ(scan.warnings, std::vector<std::string>{});
    EXPECT_EQ(scan.activities.size(), 1U);
    // The second nested archive finds the memory taken and goes to the file.
    EXPECT_EQ(seen.size(), 1U);
    EXPECT_EQ(seen[0].size(), 1U);
    EXPECT_EQ(entries_below(folders.temporary), std::vector<std::string>{});
}

}  // namespace
}  // namespace kestrix::local
