/*
 * Checks the text form of a CSV record and the way records reach a file. The record test compares
 * csv_record with whole expected strings, while the file tests write through a CsvOutput and read
 * the bytes back from a scratch directory. An output is opened by path for appending or built on
 * an open descriptor plus a name, and that name appears in the text of its OsError.
 */
#include <gtest/gtest.h>

#include <fcntl.h>

#include "csv/csv_output.hpp"
#include "csv_test_files.hpp"
#include "util/errors.hpp"

namespace kestrix::csv {
namespace {

TEST(CsvRecord, QuotesEveryFieldDoublesQuotesAndEndsWithCrLf) {
    struct Case {
        const char* name;
        std::vector<std::string> fields;
        std::string record;
    };
    // An empty list gives a bare line end, while one empty field gives a quoted empty field, so
    // the two stay distinct. A field of two quotes becomes six: four from doubling and two around
    // it.
    const std::vector<Case> cases = {
        {"header", {"Id", "Name", "Device"}, "\"Id\",\"Name\",\"Device\"\r\n"},
        {"quotes and comma",
         {"123", "Morning \"Tempo\" Run, hills", ""},
         "\"123\",\"Morning \"\"Tempo\"\" Run, hills\",\"\"\r\n"},
        {"empty fields", {"", "", ""}, "\"\",\"\",\"\"\r\n"},
        {"no fields", {}, "\r\n"},
        {"one empty field", {""}, "\"\"\r\n"},
        {"line breaks unchanged", {"a\nb", "c\r\nd"}, "\"a\nb\",\"c\r\nd\"\r\n"},
        {"only quotes", {"\"\""}, "\"\"\"\"\"\"\r\n"},
        {"UTF-8 unchanged", {"Z\xc3\xbcrich", "\xef\xbb\xbf"}, "\"Z\xc3\xbcrich\",\"\xef\xbb\xbf\"\r\n"},
    };
    for (const auto& c : cases) EXPECT_EQ(csv_record(c.fields), c.record) << c.name;
}

using CsvOutputFile = testing_files::ScratchDirectory;

TEST_F(CsvOutputFile, AppendsAfterWhatTheFileHolds) {
    write("activities.csv", "\"old\"\r\n");
    {
        CsvOutput out = CsvOutput::append_to(path("activities.csv"));
        out.write("\"new\"\r\n");
        out.write("");
        out.close();
        out.close();  // a second close does nothing
    }
    EXPECT_EQ(read("activities.csv"), "\"old\"\r\n\"new\"\r\n");
}

TEST_F(CsvOutputFile, CreatesAMissingFileAndWritesEachRecordAtOnce) {
    CsvOutput out = CsvOutput::append_to(path("new.csv"));
    out.write("a\r\n");
    EXPECT_EQ(read("new.csv"), "a\r\n");  // there before the output closes
    // The moved-to output carries on in the same file, so b follows a.
    CsvOutput moved = std::move(out);
    moved.write("b\r\n");
    EXPECT_EQ(read("new.csv"), "a\r\nb\r\n");
}

TEST_F(CsvOutputFile, FailuresAreOsErrors) {
    EXPECT_THROW(CsvOutput::append_to(path("missing/dir/activities.csv")), OsError);

    // On Linux this device opens for writing, but a write to it fails as on a full disk.
    const int full = ::open("/dev/full", O_WRONLY | O_CLOEXEC);
    ASSERT_GE(full, 0) << "/dev/full is needed to provoke a failed write";
    CsvOutput out(full, "/dev/full");
    try {
        out.write("\"x\"\r\n");
        ADD_FAILURE() << "writing to /dev/full succeeded";
    } catch (const OsError& failure) {
        EXPECT_NE(std::string(failure.what()).find("/dev/full"), std::string::npos) << failure.what();
    }

    CsvOutput closed = CsvOutput::append_to(path("closed.csv"));
    closed.close();
    EXPECT_THROW(closed.write("x"), OsError);
}

}  // namespace
}  // namespace kestrix::csv
