#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "store/written_form.hpp"

namespace kestrix::store {
namespace {

TEST(WrittenForm, IllFormedBytesBecomeTheReplacementCharacter) {
    struct Case {
        std::string text;
        std::string written;
    };
    const std::vector<Case> cases = {
        {"a\xFF"
         "b",
         R"(["a\ufffdb"])"},
        {"\xC3", R"(["\ufffd"])"},
        {"\xE2\x82"
         "!",
         R"(["\ufffd!"])"},
        {"\xED\xA0\x80", R"(["\ufffd\ufffd\ufffd"])"},
        {"\xC3\xA9\xF0\x9F\x8F\x83", R"(["\u00e9\ud83c\udfc3"])"},
    };
    for (const auto& c : cases) {
        Json value = Json::array();
        value.push_back(c.text);
        EXPECT_EQ(written_form(value), c.written) << testing::PrintToString(c.text);
    }
}

}  // namespace
}  // namespace kestrix::store
