#include <gtest/gtest.h>

#include "util/errors.hpp"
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
        {"\xEF\xBB\xBF" "bom", true},
        {"\xFF", false},
        {"\xC3", false},              // cut short
        {"\xC0\xAF", false},          // overlong "/"
        {"\xED\xA0\x80", false},      // a UTF-16 surrogate
        {"\xF4\x90\x80\x80", false},  // beyond U+10FFFF
        {std::string("a\0b", 3), true},
    };
    for (const auto& c : cases) EXPECT_EQ(is_valid_utf8(c.text), c.valid) << testing::PrintToString(c.text);
}

TEST(ReadFile, MissingFileIsAnOsError) {
    EXPECT_THROW(read_file("/nonexistent/kestrix/file"), OsError);
}

}  // namespace
}  // namespace kestrix::util
