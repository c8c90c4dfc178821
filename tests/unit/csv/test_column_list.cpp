#include <gtest/gtest.h>

#include <set>
#include <string>
#include <vector>

#include "csv/column_list.hpp"
#include "csv/csv_record.hpp"
#include "csv/properties.hpp"

namespace kestrix::csv {
namespace {

// Read as a column template, the list gives every column, in the record's
// order, under its default header.
TEST(ColumnList, ReadAsATemplateGivesEveryColumnUnderItsHeader) {
    std::vector<std::string> keys;
    const Properties headers = load_properties(column_list_text(), "=", "#", &keys);
    ASSERT_EQ(keys.size(), COLUMNS.size());
    for (std::size_t i = 0; i < COLUMNS.size(); ++i) {
        EXPECT_EQ(keys[i], COLUMNS[i].key);
        EXPECT_EQ(headers.at(keys[i]), COLUMNS[i].header);
    }
}

TEST(ColumnList, EachColumnHasItsMeaningOnTheLineAbove) {
    const std::string text = column_list_text();
    for (const Column& column : COLUMNS) {
        const std::string entry = "# " + std::string(column.meaning) + "\n" + std::string(column.key) + "=" +
                                  std::string(column.header) + "\n";
        EXPECT_NE(text.find(entry), std::string::npos) << column.key;
    }
}

// Columns that share a header text share their value, so a template of every
// column needs every header to differ.
TEST(Columns, KeysAndHeadersDifferAndEveryOneHasAMeaning) {
    std::set<std::string_view> keys;
    std::set<std::string_view> headers;
    for (const Column& column : COLUMNS) {
        EXPECT_TRUE(keys.insert(column.key).second) << column.key;
        EXPECT_TRUE(headers.insert(column.header).second) << column.header;
        EXPECT_FALSE(column.meaning.empty()) << column.key;
        EXPECT_EQ(column.meaning.find('\n'), std::string_view::npos) << column.key;
        EXPECT_EQ(column.header, trim_white_space(column.header)) << column.key;
    }
}

}  // namespace
}  // namespace kestrix::csv
