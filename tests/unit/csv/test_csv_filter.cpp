/*
 * Checks CsvFilter, which turns named values into the CSV columns a template file asks for. The
 * template gives the columns, their order and their header texts; set_column stores values for the
 * current row, and write_row writes that row and starts an empty one. Each test writes a template
 * into the scratch directory, drives the filter and compares the output file byte for byte.
 */
#include <gtest/gtest.h>

#include <fcntl.h>

#include "csv/csv_filter.hpp"
#include "csv_test_files.hpp"
#include "util/errors.hpp"

namespace kestrix::csv {
namespace {

class CsvFilterTest : public testing_files::ScratchDirectory {
protected:
    void SetUp() override {
        // The base class must make the directory first, because the output file is opened inside
        // it.
        ScratchDirectory::SetUp();
        out_.emplace(CsvOutput::append_to(path("activities.csv")));
    }

    CsvFilter filter_with(const std::string& template_text) {
        return CsvFilter(*out_, write("template.properties", template_text));
    }

    // Reads the file while out_ is still open, so the comparisons rely on each write having
    // reached the file when the call returns.
    std::string written() const { return read("activities.csv"); }

    // Optional, because the output can only be opened once SetUp has made the directory.
    std::optional<CsvOutput> out_;
};

// A failed activity's half-filled row is dropped: nothing of it reaches the
// next activity's row or the file.
TEST_F(CsvFilterTest, DiscardedRowLeavesNothingBehind) {
    CsvFilter filter = filter_with("id=Id\nactivityName=Name\n");
    filter.set_column("id", "7");
    filter.set_column("activityName", "failed half way");
    filter.discard_row();
    EXPECT_EQ(written(), "");
    filter.set_column("id", "8");
    filter.write_row();
    // The name column is empty rather than "failed half way", so discard_row cleared the values
    // and not just the id that was set again.
    EXPECT_EQ(written(), "\"8\",\"\"\r\n");
}

TEST_F(CsvFilterTest, WritesHeaderQuotedRowAndEmptyRowByteForByte) {
    CsvFilter filter = filter_with("id=Id\nactivityName=Name\ndevice=Device\n");
    EXPECT_EQ(written(), "");  // construction writes nothing
    filter.write_header();
    filter.set_column("id", "123");
    filter.set_column("activityName", "Morning \"Tempo\" Run, hills");
    filter.write_row();
    // A row with nothing set is still written, as one empty quoted cell for each column.
    filter.write_row();
    // Each cell is quoted, a quote inside a cell is doubled, the comma needs nothing more, and
    // lines end in CR LF.
    EXPECT_EQ(written(),
              "\"Id\",\"Name\",\"Device\"\r\n"
              "\"123\",\"Morning \"\"Tempo\"\" Run, hills\",\"\"\r\n"
              "\"\",\"\",\"\"\r\n");
}

TEST_F(CsvFilterTest, KnowsItsColumnsHeadersAndFieldNames) {
    // The template mixes a comment, blank lines, a key without "=" and a key listed twice. The
    // columns keep both places of a, but the headers hold one text for each key, the last one, so
    // both columns are headed A2.
    CsvFilter filter = filter_with("a=A\n# note\n\n   \nb=B\nflag\na=A2\n");
    EXPECT_EQ(filter.csv_columns(), (std::vector<std::string>{"a", "b", "flag", "a"}));
    EXPECT_EQ(filter.csv_headers(), (Properties{{"a", "A2"}, {"b", "B"}, {"flag", ""}}));
    EXPECT_EQ(filter.csv_field_names(), (std::vector<std::string>{"A2", "B", "", "A2"}));
    for (const char* key : {"a", "b", "flag"}) EXPECT_TRUE(filter.is_column_active(key)) << key;
    for (const char* key : {"note", "# note", "", "A", "c"})
        EXPECT_FALSE(filter.is_column_active(key)) << key;
}

TEST_F(CsvFilterTest, TheTemplateDecidesWhatEachRowHolds) {
    struct Case {
        const char* name;
        std::string template_text;
        std::vector<std::pair<std::string, std::optional<std::string>>> sets;
        std::string rows;  // header and one row
    };
    // Values are stored under the header text, not the key: maxHR puts 172 under HR, averageHR
    // then puts 150 there, and both columns show 150. A byte-order mark becomes part of the first
    // key, so setting "id" matches no column and the cell stays empty, though its header is still
    // Id. Without columns, the header and the row are each just a line end.
    const std::vector<Case> cases = {
        {"a key listed twice: later header, same value twice",
         "id=First\nname=Name\nid=Second\n",
         {{"id", "7"}},
         "\"Second\",\"Name\",\"Second\"\r\n\"7\",\"\",\"7\"\r\n"},
        {"two keys sharing a header text show the value stored last",
         "maxHR=HR\naverageHR=HR\n",
         {{"maxHR", "172"}, {"averageHR", "150"}},
         "\"HR\",\"HR\"\r\n\"150\",\"150\"\r\n"},
        {"a line without = gives an empty header text",
         "steps\n",
         {{"steps", "9120"}},
         "\"\"\r\n\"9120\"\r\n"},
        {"blank and comment lines give no column",
         "\n  \n# id=Id\n   #x\nid=Id\n",
         {{"id", "1"}},
         "\"Id\"\r\n\"1\"\r\n"},
        {"empty and missing values store nothing",
         "a=A\nb=B\n",
         {{"a", ""}, {"b", std::nullopt}},
         "\"A\",\"B\"\r\n\"\",\"\"\r\n"},
        {"an empty value keeps what was stored",
         "a=A\n",
         {{"a", "x"}, {"a", ""}, {"a", std::nullopt}},
         "\"A\"\r\n\"x\"\r\n"},
        {"a later value replaces the earlier", "a=A\n", {{"a", "x"}, {"a", "y"}}, "\"A\"\r\n\"y\"\r\n"},
        {"0 and false are stored",
         "a=A\nb=B\n",
         {{"a", "0"}, {"b", "false"}},
         "\"A\",\"B\"\r\n\"0\",\"false\"\r\n"},
        {"keys the template lacks are ignored", "a=A\n", {{"zzz", "1"}, {"A", "2"}}, "\"A\"\r\n\"\"\r\n"},
        {"a line break stays inside the quotes",
         "a=A\nb=B\n",
         {{"a", "one\ntwo\r\nthree"}, {"b", "x"}},
         "\"A\",\"B\"\r\n\"one\ntwo\r\nthree\",\"x\"\r\n"},
        {"a byte-order mark leaves the first column empty",
         "\xef\xbb\xbfid=Id\nname=Name\n",
         {{"id", "1"}, {"name", "n"}},
         "\"Id\",\"Name\"\r\n\"\",\"n\"\r\n"},
        {"a template without columns gives bare line ends", "# nothing\n", {{"id", "1"}}, "\r\n\r\n"},
        {"CR LF template lines",
         "id=Id\r\nname=Name\r\n",
         {{"name", "n"}},
         "\"Id\",\"Name\"\r\n\"\",\"n\"\r\n"},
    };
    for (const auto& c : cases) {
        // out_ stays open and appends through all the cases, so the file is cut to nothing to let
        // each case compare only its own header and row.
        std::filesystem::resize_file(path("activities.csv"), 0);
        CsvFilter filter = filter_with(c.template_text);
        filter.write_header();
        for (const auto& [name, value] : c.sets) {
            // A present value goes in as a std::string and an absent one as std::nullopt itself,
            // so both ways of calling are covered.
            if (value)
                filter.set_column(name, *value);
            else
                filter.set_column(name, std::nullopt);
        }
        filter.write_row();
        EXPECT_EQ(written(), c.rows) << c.name;
    }
}

TEST_F(CsvFilterTest, EveryRowStartsEmpty) {
    CsvFilter filter = filter_with("a=A\nb=B\n");
    filter.set_column("a", "1");
    filter.set_column("b", "2");
    filter.write_row();
    // a is left unset here, so a value carried over from the row before would show up as "1" in
    // the first cell.
    filter.set_column("b", "3");
    filter.write_row();
    EXPECT_EQ(written(), "\"1\",\"2\"\r\n\"\",\"3\"\r\n");
}

TEST_F(CsvFilterTest, TakesTextsOfEveryKind) {
    CsvFilter filter = filter_with("a=A\nb=B\nc=C\n");
    // The three columns take a std::string, a string_view and an optional string_view in turn, and
    // all must end up as the same kind of quoted cell.
    const std::string owned = "s";
    filter.set_column("a", owned);
    filter.set_column("b", std::string_view("v"));
    filter.set_column("c", std::optional<std::string_view>("o"));
    filter.write_row();
    EXPECT_EQ(written(), "\"s\",\"v\",\"o\"\r\n");
}

TEST_F(CsvFilterTest, UnusableTemplatesFailTheConstruction) {
    EXPECT_THROW(CsvFilter(*out_, path("missing.properties")), OsError);
    try {
        // The byte 0xff occurs in no valid UTF-8 text. The message is checked for "UTF-8", so that
        // a failure for some other reason does not pass.
        const CsvFilter filter(*out_, write("bad.properties", "id=\xff\n"));
        ADD_FAILURE() << "a template that is not UTF-8 was accepted";
    } catch (const Failure& failure) {
        EXPECT_NE(std::string(failure.what()).find("UTF-8"), std::string::npos) << failure.what();
    }
    EXPECT_EQ(written(), "");
}

TEST_F(CsvFilterTest, AFailedWriteIsAnOsError) {
    // On Linux /dev/full can be opened for writing, but each write to it fails as if the disk were
    // full. The assertion ends the test where the device does not exist.
    const int full = ::open("/dev/full", O_WRONLY | O_CLOEXEC);
    ASSERT_GE(full, 0) << "/dev/full is needed to provoke a failed write";
    CsvOutput device(full, "/dev/full");
    CsvFilter filter(device, write("template.properties", "id=Id\n"));
    // The error must come from the call itself and not be held back until the output is closed.
    // The filter stays usable after it, so that write_row can be seen to report its own failure.
    EXPECT_THROW(filter.write_header(), OsError);
    filter.set_column("id", "1");
    EXPECT_THROW(filter.write_row(), OsError);
}

}  // namespace
}  // namespace kestrix::csv
