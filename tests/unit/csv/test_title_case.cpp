/*
 * Table-driven checks of title_case: a cased letter is raised when nothing or an uncased character
 * stands before it, and lowered when it follows a cased one. The first table stays within ASCII,
 * the second covers Unicode mappings, some of which change the number of letters.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "csv/title_case.hpp"

namespace kestrix::csv {
namespace {

// Digits and underscores are uncased, so they open a new word: in "x2y" the y follows the 2 and is
// raised, giving "X2Y".
TEST(TitleCase, UpperAfterUncasedLowerAfterCased) {
    struct Case {
        std::string text;
        std::string title;
    };
    const std::vector<Case> cases = {
        {"running", "Running"},
        {"multi_sport", "Multi_Sport"},
        {"fitness_equipment", "Fitness_Equipment"},
        {"x2y", "X2Y"},
        {"RUNNING", "Running"},
        {"indoor_cycling", "Indoor_Cycling"},
        {"mIxEd cAsE-words", "Mixed Case-Words"},
        {"2nd", "2Nd"},
        {"_a__b_", "_A__B_"},
        {"", ""},
        {"123", "123"},
    };
    for (const auto& c : cases) EXPECT_EQ(title_case(c.text), c.title) << c.text;
}

TEST(TitleCase, FullUnicodeMappings) {
    struct Case {
        const char* name;
        std::string text;
        std::string title;
    };
    // In the last row the literal is split after \xff because a hex escape takes in all hex digits
    // that follow it, and the a and b of "ab" would be read as part of the escape.
    const std::vector<Case> cases = {
        {"sharp s starting a word becomes Ss, inside a word it stays", "ßtraße", "Sstraße"},
        {"a capital sharp s inside a word becomes the small one", "Sẞ", "Sß"},
        {"the dz digraph has a title form of its own", "ǆ", "ǅ"},
        {"the capital dz digraph lowers inside a word", "aǄ", "Aǆ"},
        {"the ff ligature titlecases to two letters", "ﬀab", "Ffab"},
        {"accented letters are cased", "été_ÉTÉ", "Été_Été"},
        {"a capital dotted I lowers to i and a combining dot", "Xİ", "Xi\u0307"},
        {"Cyrillic", "бЕГ", "Бег"},
        {"an uncased letter starts a new word", "a中b", "A中B"},
        // A combining accent is not cased, so the letter after it starts a word.
        {"a combining mark starts a new word", "e\u0301te", "E\u0301Te"},
        {"a capital sigma ending a word becomes the final sigma", "ΟΣ_ΣΣΑ", "Ος_Σσα"},
        {"a sigma before a case-ignorable and a letter is not final", "ΟΣ.Α", "Οσ.Α"},
        {"an ill-formed byte passes through and starts a word",
         "é\xff"
         "ab",
         "É\xff"
         "Ab"},
    };
    for (const auto& c : cases) EXPECT_EQ(title_case(c.text), c.title) << c.name;
}

}  // namespace
}  // namespace kestrix::csv
