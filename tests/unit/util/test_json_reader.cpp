/*
 * Compares read_json with nlohmann's parser, which serves as the reference for which texts are
 * accepted and what value they give. Fixed edge cases, random documents and damaged copies of them
 * all go through one helper that runs both parsers on the same text. Two properties are checked
 * without that comparison: a nesting limit beyond which nothing is returned, and a member filter
 * that drops values but still requires them to be well formed. Integers beyond 64 bits and
 * negative zero come up again and again, because there the text goes to nlohmann's parser, and
 * limit and filter must hold on that path too.
 */
#include <gtest/gtest.h>

#include <clocale>
#include <cstdint>
#include <random>
#include <string>
#include <vector>

#include "../same_json.hpp"
#include "util/json_reader.hpp"

namespace kestrix::util {
namespace {

using kestrix::testing_support::same;

// The reader must accept what nlohmann's parser accepts and give the same value.
void expect_as_nlohmann(const std::string& text) {
    // The last argument turns exceptions off, so a malformed text gives a discarded value, which
    // is tested below.
    const Json expected = Json::parse(text, nullptr, false);
    const std::optional<Json> read = read_json(text);
    if (expected.is_discarded()) {
        EXPECT_FALSE(read.has_value()) << "accepted: " << testing::PrintToString(text);
        return;
    }
    // ASSERT leaves only this helper, so a caller's loop goes on with its next text.
    ASSERT_TRUE(read.has_value()) << "refused: " << testing::PrintToString(text);
    EXPECT_TRUE(same(*read, expected)) << testing::PrintToString(text) << " gave " << read->dump();
}

TEST(ReadJson, AgreesWithNlohmannOnEdgeCases) {
    // The long integers sit on both sides of the 64-bit limits, for example 18446744073709551615,
    // the largest unsigned value, and the number after it, which becomes a double. Raw strings
    // hand the backslash escapes to the parser unchanged, and the text with a NUL needs its length
    // of 10 because a plain literal would end at that byte.
    const std::vector<std::string> cases = {
        // numbers and their kinds
        "0",
        "-0",
        "5",
        "-5",
        "0.0",
        "-0.0",
        "1e2",
        "1E+2",
        "1e-2",
        "1.5e300",
        "2.2250738585072014e-308",
        "4.9e-324",
        "1e-400",
        "1e400",
        "-1e400",
        "9223372036854775807",
        "9223372036854775808",
        "-9223372036854775808",
        "-9223372036854775809",
        "18446744073709551615",
        "18446744073709551616",
        "123456789012345678901234567890",
        "0.1",
        "0.30000000000000004",
        "3.141592653589793238462643383279",
        "01",
        "-01",
        "00",
        "1.",
        ".5",
        "-",
        "+1",
        "1e",
        "1e+",
        "1.5.3",
        "--1",
        "1ee2",
        "0x10",
        "NaN",
        "Infinity",
        // literals
        "true",
        "false",
        "null",
        "tru",
        "nul",
        "truex",
        "True",
        "[true,false,null]",
        // strings and escapes
        R"("")",
        R"("a\"b\\c\/d\b\f\n\r\t")",
        R"("\u00e9\u00E9")",
        R"("\ud83c\udfc3")",
        R"("\ud83c")",
        R"("\udfc3")",
        R"("\ud83c\u0041")",
        R"("\u0000")",
        R"("\x41")",
        R"("\u12")",
        R"("\u12G4")",
        "\"a",
        "\"tab\there\"",
        std::string("\"nul\0byte\"", 10),
        "\"\x7f\"",
        "\"Z\xC3\xBCrich \xF0\x9F\x8F\x83\"",
        "\"\xC3\"",
        "\"\xC0\xAF\"",
        "\"\xED\xA0\x80\"",
        "\"\xF4\x90\x80\x80\"",
        "\"\xE2\x82\"",
        // structure
        "{}",
        "[]",
        " { } ",
        "[1,]",
        "[,1]",
        "{\"a\":1,}",
        "{\"a\" 1}",
        "{\"a\":}",
        "{1:2}",
        "{\"a\":1 \"b\":2}",
        "[1 2]",
        "[[[[]]]]",
        "{\"a\":{\"b\":{\"c\":[1,{\"d\":null}]}}}",
        "[1]]",
        "[[1]",
        "{\"a\":1}}",
        "1 2",
        "",
        "   ",
        "\t\n\r [ 1 , 2 ] \n",
        "\f[]",
        "[\x0b]",
        "/* c */ 1",
        // repeated names: the first place, the last value
        R"({"a":1,"b":2,"a":{"x":[3]}})",
        R"({"a":{"x":1},"a":[1]})",
        // byte-order mark
        "\xEF\xBB\xBF{\"a\":1}",
        "\xEF\xBB\xBF",
        "\xEF\xBB",
        "\xEF{}",
        " \xEF\xBB\xBF{}",
        // non-ASCII outside strings
        "[\xC3\xA9]",
    };
    for (const auto& text : cases) expect_as_nlohmann(text);
}

TEST(ReadJson, NumbersIgnoreTheLocaleDecimalComma) {
    const char* previous = std::setlocale(LC_NUMERIC, nullptr);
    // The text is copied because a later setlocale call may overwrite the buffer behind the
    // returned pointer.
    const std::string saved = previous != nullptr ? previous : "C";
    if (std::setlocale(LC_NUMERIC, "de_DE.UTF-8") == nullptr) GTEST_SKIP() << "no de_DE.UTF-8 locale";
    // A conversion that follows the locale would expect a comma here and stop after the 1 of 1.5.
    const auto read = read_json("[1.5, 2e-1, 1e-400]");
    // The locale belongs to the whole process, so it is restored before an ASSERT can end the
    // test.
    std::setlocale(LC_NUMERIC, saved.c_str());
    ASSERT_TRUE(read.has_value());
    EXPECT_EQ((*read)[0].get<double>(), 1.5);
    EXPECT_EQ((*read)[1].get<double>(), 0.2);
    EXPECT_EQ((*read)[2].get<double>(), 0.0);
}

// No service document comes near the depth limit; a deeper one is hostile and
// is refused whole, well formed or not, without exhausting the stack.
TEST(ReadJson, DeepNestingIsRefusedWithoutExhaustingTheStack) {
    const std::size_t depth = 200000;
    EXPECT_FALSE(read_json(std::string(depth, '[') + std::string(depth, ']')).has_value());
    // One closing bracket is missing here, so this text is malformed as well as too deep.
    EXPECT_FALSE(read_json(std::string(depth, '[') + std::string(depth - 1, ']')).has_value());
}

TEST(ReadJson, NumbersBeyondSimdjsonAsNlohmann) {
    // Integers beyond 64 bits, -0 and numbers out of double range, alone, deep
    // inside a document and beside ordinary members.
    const std::vector<std::string> numbers = {
        "18446744073709551616",
        "-9223372036854775809",
        "123456789012345678901234567890",
        "-0",
        "-0.0",
        "-0e0",
        "-1e-400",
        "1e400",
        "-1e400",
        "1e-99999999999999999999",
        "1e99999999999999999999",
        "-0 ",
        " -0",
        "\xEF\xBB\xBF-0",
        "\xEF\xBB\xBF"
        "18446744073709551616",
    };
    for (const auto& number : numbers) {
        expect_as_nlohmann(number);
        expect_as_nlohmann("[" + number + "]");
        // The number stands between two members of the same name, so the repeated-name rule is
        // checked together with it; the "-0" is a string and must stay one. Entries that begin
        // with a byte-order mark become malformed inside a document, and then both parsers must
        // refuse.
        expect_as_nlohmann(R"({"a":1,"b":)" + number + R"(,"a":"-0","c":[0,-1,2.5]})");
        expect_as_nlohmann(R"([{"date":"2020-01-05","n":0},{"x":[)" + number + "]}]");
    }
    // Texts that look like -0 inside a string give the same values too.
    for (const std::string text : {R"(["-0", 0])", R"({"a -0 b":0})", R"([0,"x",-0])", R"([-0,0])"}) {
        expect_as_nlohmann(text);
    }
}

std::string nested(std::size_t depth, std::string_view inner) {
    // Gives inner wrapped in depth arrays: nested(2, "1") is "[[1]]", with the 1 at level 3.
    return std::string(depth, '[') + std::string(inner) + std::string(depth, ']');
}

TEST(ReadJson, RefusesValuesDeeperThanTheLimit) {
    // The top-level value is at level 1: 511 arrays around a value or 512
    // arrays with nothing inside are read; one more level is refused, also
    // where nlohmann's parser has to read the text.
    for (const std::string inner : {"1", "{}", "[]", "18446744073709551616", "-0"}) {
        // With a limit of 512 this puts inner at level 512, the last one allowed; the two checks
        // after it put it at 513. The long integer and -0 take the same test through nlohmann's
        // parser.
        EXPECT_TRUE(read_json(nested(JSON_MAX_DEPTH - 1, inner)).has_value()) << inner;
        EXPECT_FALSE(read_json(nested(JSON_MAX_DEPTH, inner)).has_value()) << inner;
        EXPECT_FALSE(read_json("\xEF\xBB\xBF" + nested(JSON_MAX_DEPTH, inner)).has_value()) << inner;
    }
    const auto deepest = read_json(nested(JSON_MAX_DEPTH - 1, "18446744073709551616"));
    ASSERT_TRUE(deepest.has_value());
    // Follows the first element down through the arrays to the number in the middle, which is a
    // double because it exceeds 64 bits.
    const Json* value = &*deepest;
    while (value->is_array()) value = &(*value)[0];
    EXPECT_TRUE(value->is_number_float());
}

TEST(ReadJson, HostileDeepNestingGivesNothing) {
    const std::size_t depth = 100000;
    std::string objects;
    for (std::size_t i = 0; i < depth; ++i) objects += R"({"a":)";
    objects += "1" + std::string(depth, '}');
    // Members after the deep part must not bring back a partial result. The first three texts are
    // well formed and fail by depth alone, while the last two also hold an invalid byte or lack
    // their closing brackets.
    const std::vector<std::string> texts = {
        "[" + std::string(depth, '[') + std::string(depth, ']') + R"(, {"b": 1}, "c"])",
        R"({"x": )" + objects + R"(, "y": [1, 2], "z": 18446744073709551616})",
        R"({"x": )" + objects + R"(, "y": [1, 2], "z": 1e400})",
        "[" + std::string(depth, '[') + "-0" + std::string(depth, ']') + ", \xFF]",
        std::string(depth, '[') + "18446744073709551616",
    };
    for (const auto& text : texts) {
        EXPECT_FALSE(read_json(text).has_value());
        // A filter that keeps every member must not change the refusal.
        EXPECT_FALSE(read_json(text, [](std::size_t, std::string_view) { return true; }).has_value());
    }
}

TEST(ReadJson, FilterAppliesWhereNlohmannReadsTheText) {
    // Returning true keeps a member. Keys of the top-level object have depth 1, and an object
    // directly inside a top-level array or object has keys of depth 2, so only there is everything
    // but "id" dropped.
    const MemberFilter only_id = [](std::size_t depth, std::string_view key) {
        return depth != 2 || key == "id";
    };
    // The large integer sends each text to nlohmann's parser, even where it stands in a member
    // that the filter drops. In the last case "other" stays, being at depth 1, while "k" inside it
    // goes.
    const std::vector<std::pair<std::string, std::string>> cases = {
        {R"([{"id": 1, "big": 18446744073709551616, "n": -0}, {"id": -0}])", R"([{"id":1},{"id":0}])"},
        {R"([{"id": 18446744073709551616, "x": {"id": 2}}])", R"([{"id":1.8446744073709552e+19}])"},
        {R"({"id": -0, "other": {"id": 2, "k": 18446744073709551616}})", R"({"id":0,"other":{"id":2}})"},
    };
    for (const auto& [text, kept] : cases) {
        const auto read = read_json(text, only_id);
        ASSERT_TRUE(read.has_value()) << text;
        EXPECT_EQ(read->dump(), kept) << text;
    }
    // The name repeats, so the later 3 replaces the -0 and brings its own number type, unsigned,
    // with it.
    const auto negative = read_json(R"([{"id": -0, "id": 3, "z": -0}])", only_id);
    ASSERT_TRUE(negative.has_value());
    EXPECT_TRUE((*negative)[0]["id"].is_number_unsigned());
    EXPECT_TRUE((*read_json(R"([{"id": -0}])", only_id))[0]["id"].is_number_integer());
    // The trailing comma lies inside a dropped member, and the whole text must still be refused.
    EXPECT_FALSE(read_json(R"([{"id": 1, "big": [18446744073709551616,]}])", only_id).has_value());
}

TEST(ReadJson, FilterDropsMembersButStillChecksThem) {
    const MemberFilter only_id = [](std::size_t depth, std::string_view key) {
        return depth != 2 || key == "id";
    };
    // The bare 3 is no object member, so the filter has no say over it.
    const auto read =
        read_json(R"([{"id": 1, "big": {"x": [1, 2, {"y": "z"}]}, "n": 2}, {"id": 2}, 3])", only_id);
    ASSERT_TRUE(read.has_value());
    EXPECT_EQ(read->dump(), R"([{"id":1},{"id":2},3])");
    // Depth 1 keys and keys inside dropped values are not filtered or kept.
    const auto top = read_json(R"({"id": 1, "other": {"id": 2, "k": 3}})", only_id);
    ASSERT_TRUE(top.has_value());
    EXPECT_EQ(top->dump(), R"({"id":1,"other":{"id":2}})");
    EXPECT_FALSE(read_json(R"([{"id": 1, "big": [1,]}])", only_id).has_value());
    // Half a surrogate pair is an invalid escape, and dropping the member does not excuse it.
    EXPECT_FALSE(read_json(R"([{"id": 1, "big": "\ud800"}])", only_id).has_value());
}

// Documents made up at random, and the same texts with a byte changed, cut
// short or doubled: both parsers must take the same view of every one.
Json random_value(std::mt19937_64& random, int depth) {
    // Kinds 6 and 7 are the containers. Past depth 4 they can no longer be drawn, which ends the
    // recursion: a container lies at depth 4 at most and its members at depth 5.
    std::uniform_int_distribution<int> kind(0, depth > 4 ? 5 : 7);
    switch (kind(random)) {
        case 0:
            return nullptr;
        case 1:
            return random() % 2 == 0;
        case 2:
            // The random shift of 0 to 63 bits spreads the values over all magnitudes; without it
            // nearly all would be close to the 64-bit limits.
            return static_cast<std::int64_t>(random()) >> (random() % 64);
        case 3:
            return static_cast<std::uint64_t>(random()) >> (random() % 64);
        case 4: {
            std::uniform_real_distribution<double> real(-1e6, 1e6);
            const double scale[] = {1.0, 1e-300, 1e300, 1e-10, 1e15};
            // The largest product is about 1e306, still within double range, so no infinity
            // arises, which JSON could not express.
            return real(random) * scale[random() % 5];
        }
        case 5: {
            // The pieces mix characters that need escaping, a control character and UTF-8
            // sequences of two to four bytes.
            const std::vector<std::string> pieces = {"a",    "é", "\"", "\\",     "\n",
                                                     "\x01", "🏃", "/",  "\u2028", " "};
            std::string text;
            for (std::size_t n = random() % 6; n > 0; --n) text += pieces[random() % pieces.size()];
            return text;
        }
        case 6: {
            Json array = Json::array();
            for (std::size_t n = random() % 5; n > 0; --n) array.push_back(random_value(random, depth + 1));
            return array;
        }
        default: {
            Json object = Json::object();
            const std::vector<std::string> names = {"id", "activityId", "summaryDTO", "a", "ü", ""};
            for (std::size_t n = random() % 5; n > 0; --n) {
                // Assigning by name overwrites an earlier member, so these objects hold no
                // repeated names; a later test writes such texts by hand.
                object[names[random() % names.size()]] = random_value(random, depth + 1);
            }
            return object;
        }
    }
}

TEST(ReadJson, AgreesWithNlohmannOnRandomDocumentsAndTheirDamage) {
    // The fixed seed repeats the same sequence on each run, so a failure can be reproduced.
    std::mt19937_64 random(20261215);
    // Drawing from characters that JSON itself uses, plus pieces of a UTF-8 sequence and a control
    // byte, keeps many damaged texts close to valid, where two parsers are most likely to differ.
    const std::string bytes = "{}[]\",:\\0123456789-+.eEtrufalsn \t\n\xC3\xA9\x01";
    for (int round = 0; round < 3000; ++round) {
        const Json value = random_value(random, 0);
        // Half of the texts are compact; the others have line breaks and an indent of 0 to 2
        // spaces.
        const std::string text =
            random() % 2 == 0 ? value.dump() : value.dump(static_cast<int>(random() % 3));
        expect_as_nlohmann(text);
        // The remainders below would divide by zero on an empty text.
        if (text.empty()) continue;
        std::string damaged = text;
        damaged[random() % damaged.size()] = bytes[random() % bytes.size()];
        expect_as_nlohmann(damaged);
        expect_as_nlohmann(text.substr(0, random() % text.size()));
        const std::size_t at = random() % text.size();
        // Repeats the stretch from at / 2 to at. For "[1,2]" and at = 4 this joins "[1,2" and
        // ",2]" into "[1,2,2]", which is valid again; most other cuts are not.
        expect_as_nlohmann(text.substr(0, at) + text.substr(at / 2));
    }
}

TEST(ReadJson, RepeatedNamesInLargeObjectsAsNlohmann) {
    std::mt19937_64 random(7);
    for (int round = 0; round < 200; ++round) {
        // Objects of up to a hundred members, names drawn with repeats, some
        // of them near-alike (same length, same first and last letters).
        std::string text = "{";
        const std::size_t members = random() % 100;
        for (std::size_t i = 0; i < members; ++i) {
            if (i > 0) text += ",";
            const auto n = random() % 40;
            // A multiple of 3 gets an extra x: 3 gives "k3xk" and 4 gives "k4k". There are 40
            // possible names for up to 99 members, so large objects are bound to repeat some.
            text += "\"k" + std::to_string(n) + (n % 3 == 0 ? "x" : "") + "k\":" + std::to_string(i);
        }
        text += "}";
        expect_as_nlohmann(text);
        // Two equal objects side by side show that names remembered from the first do not affect
        // the second.
        expect_as_nlohmann("[" + text + "," + text + "]");
    }
}

// An object of a great many members must not cost a comparison of each name
// with every earlier one: a hundred thousand members read in a moment, as
// nlohmann reads them, repeated names included.
TEST(ReadJson, ManyMembersAsNlohmann) {
    std::string text = "{";
    // Each member ends in a comma, which the repeated "m5" added after the loop needs before it.
    for (int i = 0; i < 100000; ++i) text += "\"m" + std::to_string(i) + "\": " + std::to_string(i) + ",";
    text += "\"m5\": \"last\"}";
    const auto read = read_json(text);
    ASSERT_TRUE(read.has_value());
    // The text has 100001 members, but the repeated name adds none.
    EXPECT_EQ(read->size(), 100000U);
    EXPECT_EQ(read->begin().key(), "m0");
    EXPECT_EQ((*read)["m5"], "last");
    // The repeated member keeps its first place, the sixth, although its value now comes from the
    // end of the text.
    EXPECT_EQ(std::next(read->begin(), 5).key(), "m5");
}

}  // namespace
}  // namespace kestrix::util
