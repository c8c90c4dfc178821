/*
 * Checks stepping through UTF-8 text one code point at a time, in both directions, and cutting
 * text to a byte limit without splitting a character. One shared table lists each text with its
 * expected steps; the forward test follows them in order, and the backward test reads them in
 * reverse for the well-formed texts. The stepping functions move a byte position owned by the
 * caller, so the tests check how far it moved as well as the value returned.
 */
#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "util/utf8.hpp"

namespace kestrix::util {
namespace {

struct Step {
    std::int32_t code_point;  // negative: ill-formed
    std::size_t length;
};

// The step lengths must add up to the size of the text, because the walk is expected to stop
// exactly at its end.
struct Case {
    std::string text;
    std::vector<Step> steps;  // front to back
};

// Some literals are split because a hex escape would take a following "a" as another digit, and
// the text with a zero byte needs its length given. E2 82 AC decodes as 0x2000 + 0x80 + 0x2C =
// 0x20AC. In ill-formed text, bytes that could begin a character form one step, as E2 82 does; ED
// cannot be followed by A0, so there each byte is a step of its own.
const std::vector<Case> CASES = {
    {"", {}},
    {"a", {{'a', 1}}},
    {"Z\xC3\xBC", {{'Z', 1}, {0xFC, 2}}},
    {"\xE2\x82\xAC!", {{0x20AC, 3}, {'!', 1}}},
    {"\xF0\x9F\x8F\x83", {{0x1F3C3, 4}}},
    {std::string("\0x", 2), {{0, 1}, {'x', 1}}},
    {"\xFF"
     "a",
     {{-1, 1}, {'a', 1}}},
    {"a\xC3", {{'a', 1}, {-1, 1}}},  // cut short at the end
    {"\xE2\x82"
     "a",
     {{-1, 2}, {'a', 1}}},                          // cut short: its start passed over whole
    {"\xC0\xAF", {{-1, 1}, {-1, 1}}},               // overlong
    {"\xED\xA0\x80", {{-1, 1}, {-1, 1}, {-1, 1}}},  // a surrogate
    {"\x80\x80", {{-1, 1}, {-1, 1}}},               // continuation bytes alone
};

TEST(NextCodePoint, DecodesAndPassesOverIllFormedSequences) {
    for (const auto& c : CASES) {
        std::size_t at = 0;
        for (const auto& step : c.steps) {
            const std::size_t before = at;
            const std::int32_t code_point = next_code_point(c.text, at);
            // The table marks ill-formed input with -1, but a negative result of another value is
            // accepted too.
            EXPECT_EQ(code_point < 0 ? -1 : code_point, step.code_point)
                << testing::PrintToString(c.text) << " at " << before;
            EXPECT_EQ(at - before, step.length) << testing::PrintToString(c.text) << " at " << before;
        }
        EXPECT_EQ(at, c.text.size()) << testing::PrintToString(c.text);
    }
}

TEST(PreviousCodePoint, DecodesWellFormedTextBackwards) {
    for (const auto& c : CASES) {
        bool well_formed = true;
        for (const auto& step : c.steps) well_formed &= step.code_point >= 0;
        // The steps of ill-formed texts are listed for reading forwards and are not claimed to
        // hold backwards.
        if (!well_formed) continue;
        std::size_t end = c.text.size();
        // The position moves to the start of the character just read: for "Z\xC3\xBC" it goes from
        // 3 to 1 to 0.
        for (auto step = c.steps.rbegin(); step != c.steps.rend(); ++step) {
            const std::size_t before = end;
            EXPECT_EQ(previous_code_point(c.text, end), step->code_point) << testing::PrintToString(c.text);
            EXPECT_EQ(before - end, step->length) << testing::PrintToString(c.text);
        }
        EXPECT_EQ(end, 0U) << testing::PrintToString(c.text);
    }
    // One ill-formed case is checked backwards: the lone lead byte at the end gives a negative
    // value and moves the position by one byte, so a caller's loop still advances.
    std::size_t end = 2;
    EXPECT_LT(previous_code_point("a\xC3", end), 0);
    EXPECT_EQ(end, 1U);
}

// A text cut to at most max_bytes bytes, and what should remain of it.
struct Cut {
    std::string text;
    std::size_t max_bytes;
    std::string expected;
};

TEST(Utf8Prefix, CutsBeforeACharacterThatWouldBeSplit) {
    // The result may be shorter than the limit: two three-byte characters cut to 5 bytes leave 3,
    // and a four-byte character cut to 3 leaves nothing.
    const std::vector<Cut> cases = {
        {"abc", 5, "abc"},
        {"abc", 3, "abc"},
        {"abc", 2, "ab"},
        {"abc", 0, ""},
        {"a\xC3\xA9", 2, "a"},  // é is two bytes
        {"a\xC3\xA9", 3, "a\xC3\xA9"},
        {"\xE2\x82\xAC\xE2\x82\xAC", 5, "\xE2\x82\xAC"},  // € is three
        {"\xF0\x9F\x8F\x83x", 3, ""},                     // a runner is four
        {"\xF0\x9F\x8F\x83x", 4, "\xF0\x9F\x8F\x83"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(utf8_prefix(c.text, c.max_bytes), c.expected) << c.text << " / " << c.max_bytes;
    }
}

TEST(Utf8Suffix, StartsAfterACharacterThatWouldBeSplit) {
    // The last 2 bytes of C3 A9 61 are A9 61. A9 continues a character whose start is cut off, so
    // it is dropped too and "a" remains.
    const std::vector<Cut> cases = {
        {"abc", 5, "abc"},
        {"abc", 2, "bc"},
        {"abc", 0, ""},
        {"\xC3\xA9"
         "a",
         2, "a"},  // é is two bytes
        {"\xC3\xA9"
         "a",
         3,
         "\xC3\xA9"
         "a"},
        {"\xE2\x82\xAC"
         "b",
         3, "b"},  // € is three bytes
    };
    for (const Cut& c : cases) {
        EXPECT_EQ(utf8_suffix(c.text, c.max_bytes), c.expected) << c.text << " / " << c.max_bytes;
    }
}

}  // namespace
}  // namespace kestrix::util
