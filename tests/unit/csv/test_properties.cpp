/*
 * Checks the reader of key and value lines and the text helpers tested beside it. split_lines cuts
 * a text at line breaks, trim_white_space takes Unicode white space off both ends, and
 * load_properties returns a table and, on request, the list of keys in line order.
 * value_if_found_else_key then looks up a key in such a table. The tests feed in small texts and
 * compare tables, keys or pieces exactly.
 */
#include <gtest/gtest.h>

#include <stdexcept>

#include "csv/properties.hpp"

namespace kestrix::csv {
namespace {

TEST(LoadProperties, ReadsEveryKindOfLine) {
    // A line is split at its first separator, so name keeps "Name = full". Trimming comes before
    // the quotes are taken off, which is why the blanks inside " spaced " survive. The raw string
    // puts a real backslash into the line for t.
    const std::string text =
        "id=Activity\n"
        "  name = Name = full  \n"
        "title = \"Activity Name\"\n"
        "q = \"\"x\"\"\n"
        "r = \" spaced \"\n"
        "flag\n"
        "=empty\n"
        R"(t=a\u00e9)"
        "\n"
        "   #note\n";
    struct Line {
        std::string key;
        std::string value;
    };
    const std::vector<Line> lines = {
        {"id", "Activity"}, {"name", "Name = full"}, {"title", "Activity Name"},
        {"q", "x"},         {"r", " spaced "},       {"flag", ""},
        {"", "empty"},      {"t", "a\\u00e9"},
    };
    std::vector<std::string> keys;
    const Properties table = load_properties(text, "=", "#", &keys);
    // Stops on a wrong count, since the loop indexes keys and lines with the same i.
    ASSERT_EQ(keys.size(), lines.size());
    EXPECT_EQ(table.size(), lines.size());
    for (std::size_t i = 0; i < lines.size(); ++i) {
        EXPECT_EQ(keys[i], lines[i].key) << "line " << i + 1;
        ASSERT_TRUE(table.contains(lines[i].key)) << "line " << i + 1;
        EXPECT_EQ(table.at(lines[i].key), lines[i].value) << "line " << i + 1;
    }
    EXPECT_EQ(table.at("t").size(), 7U);  // no escape processing
}

// The table holds the last value of a repeated key, while keys gets an entry for each of its
// lines: a, x, a.
TEST(LoadProperties, LaterLinesReplaceAndTheKeyListRepeats) {
    std::vector<std::string> keys;
    const Properties table = load_properties("a=b=c\nx=1\na=d\n", "=", "#", &keys);
    EXPECT_EQ(table.at("a"), "d");
    EXPECT_EQ(table.at("x"), "1");
    EXPECT_EQ(keys, (std::vector<std::string>{"a", "x", "a"}));
    EXPECT_EQ(load_properties("a=b=c").at("a"), "b=c");
}

TEST(LoadProperties, SplitsAtEveryKindOfLineBreak) {
    struct Case {
        const char* name;
        std::string text;
    };
    // Some literals are written in two pieces because a hex escape takes in every hex digit after
    // it and would swallow the b of "b=2".
    const std::vector<Case> cases = {
        {"LF", "a=1\nb=2"},
        {"CR", "a=1\rb=2"},
        {"CR LF", "a=1\r\nb=2"},
        {"VT", "a=1\vb=2"},
        {"FF", "a=1\fb=2"},
        {"U+001C",
         "a=1\x1c"
         "b=2"},
        {"U+001D",
         "a=1\x1d"
         "b=2"},
        {"U+001E",
         "a=1\x1e"
         "b=2"},
        {"NEL",
         "a=1\xc2\x85"
         "b=2"},
        {"LS",
         "a=1\xe2\x80\xa8"
         "b=2"},
        {"PS",
         "a=1\xe2\x80\xa9"
         "b=2"},
        {"blank lines between", "\n\na=1\r\n\r\n\rb=2\n\n"},
    };
    for (const auto& c : cases) {
        std::vector<std::string> keys;
        const Properties table = load_properties(c.text, "=", "#", &keys);
        // A missed break would leave the single key a, with the rest of the text in its value.
        EXPECT_EQ(keys, (std::vector<std::string>{"a", "b"})) << c.name;
        EXPECT_EQ(table, (Properties{{"a", "1"}, {"b", "2"}})) << c.name;
    }
}

TEST(SplitLines, BreaksBelongToNoLine) {
    // CR LF counts as one break but LF CR as two, which leaves an empty line between a and b. A
    // break at the end adds no empty line.
    EXPECT_EQ(split_lines("a\r\n\r\nb\n"), (std::vector<std::string_view>{"a", "", "b"}));
    EXPECT_EQ(split_lines("a\n\rb"), (std::vector<std::string_view>{"a", "", "b"}));
    EXPECT_EQ(split_lines(""), (std::vector<std::string_view>{}));
    EXPECT_EQ(split_lines("\n"), (std::vector<std::string_view>{""}));
    EXPECT_EQ(split_lines("x\x1fy"), (std::vector<std::string_view>{"x\x1fy"}));  // U+001F is no break
}

TEST(TrimWhiteSpace, UsesTheUnicodeWhiteSpaceClasses) {
    struct Case {
        const char* name;
        std::string padding;
        bool trimmed;
    };
    // U+001F is trimmed although split_lines does not break at it. The byte-order mark and the
    // zero-width space do not count as white space and stay.
    const std::vector<Case> cases = {
        {"blank", " ", true},
        {"tab", "\t", true},
        {"U+001F", "\x1f", true},
        {"no-break space", "\xc2\xa0", true},
        {"ideographic space", "\xe3\x80\x80", true},
        {"en quad", "\xe2\x80\x80", true},
        {"narrow no-break space", "\xe2\x80\xaf", true},
        {"line separator", "\xe2\x80\xa8", true},
        {"byte-order mark", "\xef\xbb\xbf", false},
        {"zero-width space", "\xe2\x80\x8b", false},
        {"letter", "x", false},
    };
    for (const auto& c : cases) {
        // The doubled padding in front checks that trimming repeats, and the blank inside "k y"
        // must survive.
        const std::string text = c.padding + c.padding + "k y" + c.padding;
        EXPECT_EQ(trim_white_space(text), c.trimmed ? "k y" : text) << c.name;
    }
    EXPECT_EQ(trim_white_space(" \t "), "");
    EXPECT_EQ(trim_white_space("\xff "), "\xff");  // an ill-formed byte is kept
}

TEST(LoadProperties, TrimsKeysAndValuesAndStripsOuterQuotes) {
    struct Case {
        std::string line;
        std::string key;
        std::string value;
    };
    // Quotes come off each end separately, however many there are and without needing a partner:
    // x""" gives x, and a lone quote gives an empty value. A quote between other characters stays.
    const std::vector<Case> cases = {
        {"\xc2\xa0key\xe3\x80\x80=\tvalue\xc2\xa0", "key", "value"},
        {"k=\"a\"b\"", "k", "a\"b"},
        {"k=\"\"", "k", ""},
        {"k=\"", "k", ""},
        {"k=\"x", "k", "x"},
        {"k=x\"\"\"", "k", "x"},
        {"k=a\"b", "k", "a\"b"},
        {"\"k\"=v", "\"k\"", "v"},  // keys keep their quotes
        {"k=b#c", "k", "b#c"},      // a comment mark later in a line is text
        {"k=", "k", ""},
        {"=", "", ""},
        {"\xef\xbb\xbfk=v", "\xef\xbb\xbfk", "v"},  // a byte-order mark is part of the key
    };
    for (const auto& c : cases) {
        const Properties table = load_properties(c.line);
        // begin() may be dereferenced below only when the table has an entry.
        ASSERT_EQ(table.size(), 1U) << c.line;
        EXPECT_EQ(table.begin()->first, c.key) << c.line;
        EXPECT_EQ(table.begin()->second, c.value) << c.line;
    }
}

TEST(LoadProperties, SkipsBlankAndCommentLines) {
    std::vector<std::string> keys;
    // The comment mark is recognised after leading white space, the no-break space included, and a
    // skipped line adds no key.
    const Properties table = load_properties("\n   \n\t\n# c=1\n  #x=2\n\xc2\xa0#y\na=1\n", "=", "#", &keys);
    EXPECT_EQ(keys, (std::vector<std::string>{"a"}));
    EXPECT_EQ(table.size(), 1U);
}

TEST(LoadProperties, TakesOtherSeparatorsAndCommentMarks) {
    const Properties table = load_properties("a: 1\n; note\nb :: 2\n#c:3\n", ":", ";");
    // "b :: 2" is cut at the first colon, leaving ": 2" as the value. With ; as the comment mark,
    // #c is an ordinary key.
    EXPECT_EQ(table, (Properties{{"a", "1"}, {"b", ": 2"}, {"#c", "3"}}));
    // A separator of two characters has to match whole, so b=2 becomes a key without a value.
    EXPECT_EQ(load_properties("a=>1\nb=2", "=>"), (Properties{{"a", "1"}, {"b=2", ""}}));
    EXPECT_THROW(load_properties("a=1", ""), std::invalid_argument);
}

TEST(ValueIfFoundElseKey, GivesTheValueOrTheKeyItself) {
    const Properties table = {{"activity_type_running", "Running"}, {"activity_type_blank", ""}};
    struct Case {
        std::string key;
        std::string result;
    };
    // What counts is whether the key exists, not whether its value has text.
    const std::vector<Case> cases = {
        {"activity_type_running", "Running"},
        {"activity_type_blank", ""},  // an empty value is still found
        {"activity_type_new_sport", "activity_type_new_sport"},
        {"", ""},
    };
    for (const auto& c : cases) EXPECT_EQ(value_if_found_else_key(table, c.key), c.result) << c.key;
}

}  // namespace
}  // namespace kestrix::csv
