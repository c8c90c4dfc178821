#include "local/reread.hpp"

#include <filesystem>
#include <map>

#include <gtest/gtest.h>

#include "local/reading.hpp"
#include "local_samples.hpp"

namespace kestrix::local {
namespace {

namespace fs = std::filesystem;
using namespace testing_support;  // NOLINT(google-build-using-namespace)

constexpr std::int64_t T = SOME_START;

struct Given {
    TempFolder root{"local-reread"};
    fs::path temporary = root.path() / "export";
    std::map<std::int64_t, std::string> bytes_by_start;  // what was put in, by start

    Given() { fs::create_directories(temporary); }

    std::string fit(std::int64_t start) {
        std::string bytes = activity_fit(start, 600);
        bytes_by_start[start] = bytes;
        return bytes;
    }
};

TEST(ReadEach, GivesEveryFoundFileItsOwnBytesAgain) {
    for (const std::uint64_t memory_cap : {std::uint64_t{64} << 20, std::uint64_t{16}}) {
        SCOPED_TRACE(memory_cap);
        Given given;
        const std::string part1 = zip_of({{"a.fit", given.fit(T)}, {"sub/a.fit", given.fit(T + 100000)}});
        const std::string part2 =
            zip_of({{"b.fit", given.fit(T + 200000)}, {"c.fit", given.fit(T + 300000)}});
        write_bytes(
            given.root.path() / "given.zip",
            zip_of({{"p/part1.zip", part1}, {"p/part2.zip", part2}, {"d.fit", given.fit(T + 400000)}}));
        write_bytes(given.root.path() / "folder/e.fit", given.fit(T + 500000));
        ReadLimits limits;
        limits.max_memory_archive_bytes = memory_cap;
        Scan scan;
        read_given((given.root.path() / "given.zip").string(), given.temporary.string(), scan, limits);
        read_given((given.root.path() / "folder").string(), given.temporary.string(), scan, limits);
        ASSERT_EQ(scan.activities.size(), 6U);
        // Asked in an order that goes back and forth between the parts.
        std::vector<Locator> wanted;
        std::vector<std::int64_t> starts;
        for (const std::size_t i : {5U, 2U, 0U, 4U, 3U, 1U}) {
            wanted.push_back(scan.activities[i].where);
            starts.push_back(scan.activities[i].start);
        }
        std::vector<std::size_t> order;
        const auto failures = read_each(
            wanted, given.temporary.string(),
            [&](std::size_t which, std::string_view bytes) {
                order.push_back(which);
                EXPECT_EQ(bytes, given.bytes_by_start[starts[which]]);
                EXPECT_LE(entries_below(given.temporary).size(), 1U);
            },
            limits);
        EXPECT_TRUE(failures.empty());
        EXPECT_EQ(order.size(), 6U);
        EXPECT_EQ(entries_below(given.temporary), std::vector<std::string>{});
        EXPECT_EQ(read_again(wanted[0], given.temporary.string(), limits), given.bytes_by_start[starts[0]]);
    }
}

TEST(ReadEach, RefusesAnArchiveThatChangedSinceItWasRead) {
    Given given;
    const fs::path path = given.root.path() / "given.zip";
    write_bytes(path,
                zip_of({{"part.zip", zip_of({{"a.fit", given.fit(T)}, {"b.fit", given.fit(T + 9999)}})}}));
    Scan scan;
    read_given(path.string(), given.temporary.string(), scan);
    ASSERT_EQ(scan.activities.size(), 2U);
    write_bytes(path,
                zip_of({{"part.zip", zip_of({{"b.fit", given.fit(T + 9999)}, {"a.fit", given.fit(T)}})}}));
    const auto failures =
        read_each({scan.activities[0].where, scan.activities[1].where}, given.temporary.string(),
                  [](std::size_t, std::string_view) { ADD_FAILURE() << "no bytes expected"; });
    ASSERT_EQ(failures.size(), 2U);
    EXPECT_EQ(failures[0].reason,
              path.string() + " > part.zip > a.fit: the archive has changed since it was read");
    fs::remove(path);
    EXPECT_THROW(read_again(scan.activities[0].where, given.temporary.string()), Failure);
}

}  // namespace
}  // namespace kestrix::local
