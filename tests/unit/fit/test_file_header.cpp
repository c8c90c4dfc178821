#include <gtest/gtest.h>

#include <string>

#include "fit/file_header.hpp"
#include "fit/reader.hpp"
#include "fit_samples.hpp"
#include "legacy_header.hpp"

namespace kestrix::fit {
namespace {

using namespace testing_support;  // NOLINT(google-build-using-namespace)

// A header of `size` bytes with the given magic in bytes 8 to 11, padded to `length`.
std::string header(int size, std::string_view magic, std::size_t length) {
    std::string bytes(1, static_cast<char>(size));
    bytes += std::string("\x20\x54\x08\x00\x00\x00\x00", 7);
    bytes += magic;
    bytes.resize(length, '\0');
    return bytes;
}

TEST(FileHeader, TheSizeOfAHeaderThatOpensTheBytes) {
    const struct {
        const char* what;
        std::string bytes;
        std::size_t size;
    } cases[] = {
        {"a 14-byte header with its checksum", header(14, ".FIT", 14), 14},
        {"a 12-byte header of older devices", header(12, ".FIT", 12), 12},
        {"a 12-byte header and the data after it", header(12, ".FIT", 40), 12},
        {"a longer header of a later protocol", header(16, ".FIT", 16), 16},
        {"a size below the smallest header", header(11, ".FIT", 14), 0},
        {"a size of zero", header(0, ".FIT", 14), 0},
        {"a size that runs past the bytes", header(14, ".FIT", 13), 0},
        {"another magic", header(14, ".FIX", 14), 0},
        {"the magic in the wrong case", header(14, ".fit", 14), 0},
        {"the magic one byte late", header(14, " .FI", 14), 0},
        {"eleven bytes", header(12, ".FIT", 12).substr(0, 11), 0},
        {"nothing", "", 0},
        {"a ZIP archive", std::string("PK\x03\x04\x14\x00\x00\x00\x08\x00.FIT", 14), 0},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(file_header_size(c.bytes), c.size) << c.what;
        EXPECT_EQ(is_fit_file(c.bytes), c.size != 0) << c.what;
    }
}

TEST(FileHeader, TheReaderReadsAFileWithEitherHeader) {
    const std::string whole = sample_run();
    for (const std::string& file : {whole, with_12_byte_header(whole)}) {
        SCOPED_TRACE(static_cast<int>(file[0]));
        const Reading reading = read_fit(file);
        ASSERT_EQ(reading.outcome, Outcome::complete) << reading.reason;
        EXPECT_EQ(reading.activity.records.size(), 4U);
        EXPECT_EQ(reading.activity.laps.size(), 2U);
    }
}

}  // namespace
}  // namespace kestrix::fit
