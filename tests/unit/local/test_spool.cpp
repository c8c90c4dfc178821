#include "local/spool.hpp"

#include <filesystem>
#include <string>
#include <vector>

#include <sys/stat.h>

#include <gtest/gtest.h>

#include "local/reading.hpp"
#include "local_samples.hpp"
#include "util/errors.hpp"

namespace kestrix::local {
namespace {

namespace fs = std::filesystem;
using namespace testing_support;  // NOLINT(google-build-using-namespace)

constexpr std::int64_t T = SOME_START;

TEST(Spool, GivesBackWhatItKeptAndLeavesNoNameInTheFolder) {
    const TempFolder folder("spool");
    Spool spool(folder.path().string());
    EXPECT_EQ(entries_below(folder.path()), std::vector<std::string>{});
    std::string binary(300000, '\0');
    for (std::size_t i = 0; i < binary.size(); ++i) binary[i] = static_cast<char>((i * 7919) % 251);
    const SpoolSlice first = spool.keep("first");
    const SpoolSlice empty = spool.keep("");
    const SpoolSlice large = spool.keep(binary);
    EXPECT_EQ(spool.read(large), binary);
    EXPECT_EQ(spool.read(first), "first");
    EXPECT_EQ(spool.read(empty), "");
    EXPECT_EQ(spool.size(), 5 + binary.size());
    EXPECT_THROW(spool.read({spool.size() - 2, 10}), OsError);
    EXPECT_EQ(entries_below(folder.path()), std::vector<std::string>{});
}

// The modes of the files this process holds open that were made as the
// spool's and have no name any more.
std::vector<unsigned> unnamed_spool_modes() {
    std::vector<unsigned> modes;
    for (const auto& fd : fs::directory_iterator("/proc/self/fd")) {
        std::error_code error;
        const std::string target = fs::read_symlink(fd.path(), error).string();
        if (error || target.find(".local-files.kestrix-") == std::string::npos ||
            !target.ends_with(" (deleted)"))
            continue;
        struct stat info {};
        if (::stat(fd.path().c_str(), &info) == 0) modes.push_back(info.st_mode & 07777);
    }
    return modes;
}

TEST(Spool, IsReadableByTheOwnerAloneWhateverTheUmask) {
    const TempFolder folder("spool");
    const mode_t before = ::umask(0);
    {
        Spool spool(folder.path().string());
        spool.keep("a FIT file's bytes");
        EXPECT_EQ(unnamed_spool_modes(), std::vector<unsigned>{0600});
    }
    ::umask(before);
    // Closed with its object, it is gone.
    EXPECT_EQ(unnamed_spool_modes(), std::vector<unsigned>{});
}

TEST(Spool, AFolderThatIsNotThereIsAnOsError) {
    const TempFolder folder("spool");
    EXPECT_THROW(Spool((folder.path() / "missing").string()), OsError);
}

TEST(ReadGiven, KeepsAsideTheWantedFilesOfNestedArchivesOnly) {
    const TempFolder root("keeping");
    const fs::path given = root.path() / "given";
    const fs::path spool_folder = root.path() / "export";
    fs::create_directories(given / "watch");
    fs::create_directories(spool_folder);
    const std::string nested_wanted = activity_fit(T, 600);
    const std::string nested_unwanted = activity_fit(T + 86400, 600);
    const std::string direct = activity_fit(T + 7200, 600);
    write_bytes(given / "watch" / "on-disk.fit", activity_fit(T + 3600, 600));
    write_bytes(given / "watch" / "export.zip",
                zip_of({{"direct.fit", direct},
                        {"part.zip", zip_of({{"a.fit", nested_wanted}, {"b.fit", nested_unwanted}})}}));
    Spool spool(spool_folder.string());
    // Wanted: every start but the one a day later.
    const Keeping keeping{spool, [](std::int64_t start) { return start < T + 86400; }};
    Scan scan;
    read_given(given.string(), spool_folder.string(), scan, {}, {}, &keeping);
    ASSERT_EQ(scan.activities.size(), 4U);
    std::vector<std::string> kept;
    for (const auto& file : scan.activities) {
        if (!file.kept) continue;
        kept.push_back(spool.read(*file.kept));
        EXPECT_EQ(file.kept->size, file.size);
    }
    // The file on disk and the direct member are cheap to read again; the unwanted one is not kept.
    EXPECT_EQ(kept, std::vector<std::string>{nested_wanted});
    EXPECT_EQ(spool.size(), nested_wanted.size());
}

}  // namespace
}  // namespace kestrix::local
