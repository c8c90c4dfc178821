#include <gtest/gtest.h>

#include <string>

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
        const std::string archive = one_member_zip(c.name, c.content);
        std::string reason;
        const auto member = first_member(archive, 1 << 20, reason);
        ASSERT_TRUE(member) << c.name << ": " << reason;
        EXPECT_EQ(member->name, c.name);
        EXPECT_EQ(member->bytes, c.content) << c.name;
    }
}

}  // namespace
}  // namespace kestrix::util
