#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "store/journal.hpp"

namespace kestrix::store {
namespace {

struct ReadCase {
    std::string text;
    long long csv_size;
    std::vector<std::string> ids;
};

TEST(Journal, ReadsEveryTextARunWrites) {
    const std::vector<ReadCase> cases = {
        {"", -1, {}},
        {"csv 123\n7\n12\n", 123, {"7", "12"}},
        {"csv 0\n", 0, {}},
        {"7\n", -1, {"7"}},         // the journal of a run without a CSV file
        {"csv 5\n7\n1", 5, {"7"}},  // a kill in the middle of a line: "1" is not the activity "12"
        {"csv 12", -1, {}},
        {"csv 5\n7\n7\n", 5, {"7"}},
        {"csv 9223372036854775806\n0\n", 9223372036854775806, {"0"}},
        {"csv 8\n12345678901\n", 8, {"12345678901"}},
    };
    for (const ReadCase& c : cases) {
        std::string why;
        const auto read = parse_journal(c.text, why);
        ASSERT_TRUE(read) << c.text << ": " << why;
        EXPECT_EQ(read->csv_size, c.csv_size) << c.text;
        EXPECT_EQ(read->ids, c.ids) << c.text;
    }
}

TEST(Journal, RefusesATextNoRunWrote) {
    const std::vector<std::pair<std::string, std::string>> cases = {
        {"csv 99999999999999999999\n", "line 1 is no CSV size, or a second one"},
        {"csv 9223372036854775807\n", "line 1 is no CSV size, or a second one"},  // clamped by the parser
        {"csv -5\n", "line 1 is no CSV size, or a second one"},
        {"csv +5\n", "line 1 is no CSV size, or a second one"},
        {"csv 007\n", "line 1 is no CSV size, or a second one"},
        {"csv x\n", "line 1 is no CSV size, or a second one"},
        {"csv \n", "line 1 is no CSV size, or a second one"},
        {"csv 5 \n", "line 1 is no CSV size, or a second one"},
        {"csv 5\r\n", "line 1 is no CSV size, or a second one"},
        {"csv 5\ncsv 6\n", "line 2 is no CSV size, or a second one"},
        {"csv 5\n7\nnot an id\n", "line 3 is no activity id"},
        {"\n", "line 1 is no activity id"},
        {"csv 5\n12a\n", "line 2 is no activity id"},
        {"-3\n", "line 1 is no activity id"},
        {"1.5\n", "line 1 is no activity id"},
        {"99999999999999999999\n", "line 1 is no activity id"},
        {"pid 4242\ncsv 5\n", "line 1 is no activity id"},
    };
    for (const auto& [text, said] : cases) {
        std::string why;
        EXPECT_FALSE(parse_journal(text, why)) << text;
        EXPECT_EQ(why, said) << text;
    }
}

TEST(Journal, ReadsBackWhatItWrites) {
    for (const Journal& journal : {Journal{123, {"7", "12"}}, Journal{-1, {"5"}}, Journal{0, {}}}) {
        std::string why;
        const auto read = parse_journal(journal_text(journal), why);
        ASSERT_TRUE(read) << why;
        EXPECT_EQ(read->csv_size, journal.csv_size);
        EXPECT_EQ(read->ids, journal.ids);
    }
    EXPECT_EQ(journal_text({123, {"7", "12"}}), "csv 123\n7\n12\n");
    EXPECT_EQ(journal_text({-1, {}}), "");
}

TEST(Journal, NamesOnlyIdsItCanReadBack) {
    for (const char* id : {"0", "7", "12345678901", "9223372036854775806"}) EXPECT_TRUE(journal_id(id)) << id;
    for (const char* id :
         {"", "-7", "+7", "07", "1.5", "7 ", "x", "9223372036854775807", "18446744073709551615"}) {
        EXPECT_FALSE(journal_id(id)) << id;
    }
}

}  // namespace
}  // namespace kestrix::store
