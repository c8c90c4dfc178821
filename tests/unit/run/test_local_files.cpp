#include "run/local_files.hpp"

#include <filesystem>

#include <gtest/gtest.h>

#include "../local/local_samples.hpp"
#include "local/reading.hpp"

namespace kestrix::run {
namespace {

namespace fs = std::filesystem;
using namespace testing_support;  // NOLINT(google-build-using-namespace)

// Batches of at most 64 files, fewer than the program's, so that a few files make several.
constexpr std::size_t MAX_FILES = 64;

// 130 FIT files in one nested part, found again, and a reading of batches that
// counts them: each batch opens the part once.
struct Given {
    TempFolder root{"run-local-files"};
    fs::path temporary = root.path() / "export";
    fs::path archive = root.path() / "export.zip";
    std::vector<std::string> bytes;  // in the order of the found files
    local::Scan scan;
    std::vector<std::size_t> batch_sizes;

    explicit Given(std::size_t files = 130) {
        fs::create_directories(temporary);
        std::vector<ZipMember> members;
        for (std::size_t at = 0; at < files; ++at) {
            bytes.push_back(activity_fit(SOME_START + static_cast<std::int64_t>(at) * 10000, 600));
            members.push_back({"f" + std::to_string(1000 + at) + ".fit", bytes.back()});
        }
        write_bytes(archive, zip_of({{"UploadedFiles_0-_Part1.zip", zip_of(members)}}));
        local::read_given(archive.string(), temporary.string(), scan);
    }

    std::vector<std::function<std::string()>> reads(std::vector<std::uint64_t> sizes = {}) {
        std::vector<local::Locator> where;
        for (const auto& file : scan.activities) where.push_back(file.where);
        if (sizes.empty())
            for (const auto& file : scan.activities) sizes.push_back(file.size);
        return batched_reads(
            std::move(where), std::move(sizes),
            [this](const auto& batch, const auto& visit) {
                batch_sizes.push_back(batch.size());
                return local::read_each(batch, temporary.string(), visit);
            },
            MAX_FILES);
    }
};

TEST(BatchedReads, OpensANestedPartOncePerBatchNotOncePerFile) {
    struct Case {
        const char* name;
        std::uint64_t size_each;  // 0: the found sizes
        std::vector<std::size_t> batches;
    };
    const std::vector<Case> cases = {
        {"by count", 0, {64, 64, 2}},
        {"by bytes", READ_AHEAD_BYTES / 3, {3, 1}},  // of 4 files, 3 fit under the bytes cap
        {"one file past the cap", READ_AHEAD_BYTES + 1, {1, 1, 1, 1}},
    };
    for (const auto& one : cases) {
        SCOPED_TRACE(one.name);
        Given given(one.size_each == 0 ? 130 : 4);
        ASSERT_EQ(given.scan.activities.size(), given.bytes.size());
        std::vector<std::uint64_t> sizes;
        if (one.size_each != 0) sizes.assign(given.bytes.size(), one.size_each);
        auto reads = given.reads(sizes);
        for (std::size_t at = 0; at < reads.size(); ++at) EXPECT_EQ(reads[at](), given.bytes[at]) << at;
        EXPECT_EQ(given.batch_sizes, one.batches);
        EXPECT_EQ(entries_below(given.temporary), std::vector<std::string>{});
    }
}

TEST(BatchedReads, ReadsAgainWhatWasPassedOverOrAlreadyTaken) {
    Given given;
    auto reads = given.reads();
    EXPECT_EQ(reads[0](), given.bytes[0]);    // reads 0..63
    EXPECT_EQ(reads[70](), given.bytes[70]);  // lets 1..63 go, reads 70..129
    EXPECT_EQ(reads[1](), given.bytes[1]);    // reads 1..64 again
    EXPECT_EQ(reads[1](), given.bytes[1]);    // taken already: read again
    EXPECT_EQ(given.batch_sizes, (std::vector<std::size_t>{64, 60, 64, 64}));
}

TEST(BatchedReads, RaisesAFileThatCannotBeReadAsReadAgainDoes) {
    Given given(2);
    auto reads = given.reads();
    const local::Locator second = given.scan.activities[1].where;
    // The part rewritten with its members in another order: every stored index is wrong.
    std::vector<ZipMember> members;
    for (std::size_t at = given.bytes.size(); at-- > 0;)
        members.push_back({"f" + std::to_string(1000 + at) + ".fit", given.bytes[at]});
    write_bytes(given.archive, zip_of({{"UploadedFiles_0-_Part1.zip", zip_of(members)}}));
    std::string expected;
    try {
        local::read_again(second, given.temporary.string());
    } catch (const Failure& failure) {
        expected = failure.what();
    }
    ASSERT_FALSE(expected.empty());
    EXPECT_THROW(reads[0](), Failure);
    try {
        reads[1]();
        ADD_FAILURE() << "no bytes expected";
    } catch (const Failure& failure) {
        EXPECT_EQ(std::string(failure.what()), expected);
    }
    EXPECT_EQ(given.batch_sizes, std::vector<std::size_t>{2});
}

}  // namespace
}  // namespace kestrix::run
