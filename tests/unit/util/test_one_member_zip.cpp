#include <gtest/gtest.h>

#include <cstdint>
#include <cstdlib>
#include <ctime>
#include <string>
#include <utility>

#include "util/archive_member.hpp"
#include "util/one_member_zip.hpp"

namespace kestrix::util {
namespace {

TEST(OneMemberZip, ReadsBackAsItsOneMemberWithTheSameBytes) {
    std::string binary(70000, '\0');
    for (std::size_t i = 0; i < binary.size(); ++i) binary[i] = static_cast<char>((i * 7919) % 251);
    const struct {
        const char* name;
        std::string content;
    } cases[] = {
        {"1001_ACTIVITY.fit", binary},
        {"1002_ACTIVITY.gpx", "<gpx/>"},
        {"1003_ACTIVITY.tcx", ""},
    };
    for (const auto& c : cases) {
        const std::string archive = one_member_zip(c.name, c.content, 1591074309);
        std::string reason;
        const auto member = first_member(archive, 1 << 20, reason);
        ASSERT_TRUE(member) << c.name << ": " << reason;
        EXPECT_EQ(member->name, c.name);
        EXPECT_EQ(member->bytes, c.content) << c.name;
    }
}

// The DOS time and date of the archive's first local header.
std::pair<unsigned, unsigned> member_time(const std::string& archive) {
    const auto word = [&](std::size_t at) {
        return static_cast<unsigned>(static_cast<unsigned char>(archive[at])) |
               static_cast<unsigned>(static_cast<unsigned char>(archive[at + 1])) << 8U;
    };
    return {word(10), word(12)};
}

TEST(OneMemberZip, TheMembersTimeIsTheGivenTimeInUtcWhateverTheZone) {
    const char* zone = std::getenv("TZ");
    const std::string saved = zone != nullptr ? zone : "";
    const struct {
        std::int64_t seconds;
        unsigned year, month, day, hour, minute, second;
    } cases[] = {
        {1591074309, 2020, 6, 2, 5, 5, 8},  // DOS times count two seconds at a time
        {0, 1980, 1, 1, 0, 0, 0},           // before DOS dates begin
        {4354819199, 2107, 12, 31, 23, 59, 58},
    };
    for (const char* tz : {"UTC", "America/Chicago", "Asia/Tokyo"}) {
        ::setenv("TZ", tz, 1);
        ::tzset();
        for (const auto& c : cases) {
            const std::string archive = one_member_zip("1_ACTIVITY.fit", "x", c.seconds);
            const auto [time, date] = member_time(archive);
            EXPECT_EQ(date >> 9U, c.year - 1980) << tz << " " << c.seconds;
            EXPECT_EQ((date >> 5U) & 15U, c.month) << tz << " " << c.seconds;
            EXPECT_EQ(date & 31U, c.day) << tz << " " << c.seconds;
            EXPECT_EQ(time >> 11U, c.hour) << tz << " " << c.seconds;
            EXPECT_EQ((time >> 5U) & 63U, c.minute) << tz << " " << c.seconds;
            EXPECT_EQ((time & 31U) * 2, c.second) << tz << " " << c.seconds;
        }
        // The same file makes the same archive.
        EXPECT_EQ(one_member_zip("1_ACTIVITY.fit", "x", 1591074309),
                  one_member_zip("1_ACTIVITY.fit", "x", 1591074309));
    }
    if (zone != nullptr)
        ::setenv("TZ", saved.c_str(), 1);
    else
        ::unsetenv("TZ");
    ::tzset();
}

}  // namespace
}  // namespace kestrix::util
