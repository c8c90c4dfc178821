/*
 * Exercises the bookkeeping that lets an interrupted export resume: a record of finished
 * activities, a CSV file, and a journal naming the CSV's committed size and the activities begun
 * since. The fixture keeps the journal in a string and hands RunRecord callbacks to it, while the
 * record and the CSV are real files in a temporary folder. A test prepares the CSV, the record and
 * the left journal first, because the constructor reads them and repairs the CSV. After that,
 * begin, a CSV row and commit follow in this order, and save brings the files into agreement.
 */
#include <gtest/gtest.h>

#include <fcntl.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "../csv/log_capture.hpp"
#include "../temp_folder.hpp"
#include "export/run_record.hpp"
#include "util/files.hpp"

namespace kestrix::exporter {
namespace {

namespace fs = std::filesystem;

TEST(Journal, ReadsWhatItWritesAndDropsALineCutShort) {
    const Journal journal{123, {"7", "12"}};
    EXPECT_EQ(journal_text(journal), "csv 123\n7\n12\n");
    const Journal read = parse_journal(journal_text(journal));
    EXPECT_EQ(read.csv_size, 123);
    EXPECT_EQ(read.ids, (std::vector<std::string>{"7", "12"}));
    // A kill in the middle of a line: "1" is not the activity "12".
    EXPECT_EQ(parse_journal("csv 5\n7\n1").ids, std::vector<std::string>{"7"});
    // A missing size reads as -1, which keeps it apart from 0, the size of an empty CSV.
    EXPECT_EQ(parse_journal("").csv_size, -1);
    // Lines that are not ids are skipped and a repeated id is kept once, so damage to one line
    // does not cost the others.
    EXPECT_EQ(parse_journal("csv x\nnot an id\n7\n7\n").ids, std::vector<std::string>{"7"});
}

TEST(RecordText, WritesTheIdsInPlaceAmongTheOtherMembers) {
    Json members = Json::object();
    members["note"] = "kept é";
    members["ids"] = Json::array();
    members["more"] = 1;
    // The ids fill the array where it already stands, between note and more, so the members keep
    // their order.
    EXPECT_EQ(record_text(members, {"1000", "999", "a\"b"}),
              R"({"note": "kept \u00e9", "ids": ["1000", "999", "a\"b"], "more": 1})");
}

class RunRecordTest : public testing::Test {
protected:
    void SetUp() override {
        // With O_APPEND a write lands at the current end of the file. Without it, a row written
        // after the CSV was cut would start at the old offset and leave a gap of zero bytes.
        csv_fd_ = ::open(csv_path().c_str(), O_RDWR | O_APPEND | O_CREAT, 0600);
        ASSERT_GE(csv_fd_, 0);
    }
    void TearDown() override { ::close(csv_fd_); }

    std::string csv_path() const { return (dir_ / "activities.csv").string(); }
    std::string record_path() const { return (dir_ / "downloaded_ids.json").string(); }
    void append_csv(const std::string& text) const {
        ASSERT_EQ(::write(csv_fd_, text.data(), text.size()), static_cast<ssize_t>(text.size()));
    }

    // The journal as the lock file would hold it.
    JournalIo journal() {
        // The first member is the text left by an earlier run, so left_ must be set before this
        // call. The second replaces the whole journal, and the third adds to it.
        return {left_,
                [this](std::string_view text, bool unfinished) {
                    journal_ = std::string(text);
                    unfinished_ = unfinished;
                },
                [this](std::string_view line) { journal_ += std::string(line); }};
    }

    const testing_support::TempFolder temp_{"run-record"};
    const fs::path dir_ = temp_.path();
    int csv_fd_ = -1;
    std::string left_;
    std::string journal_;
    bool unfinished_ = false;
};

TEST_F(RunRecordTest, TheRecordIsWrittenOnSaveWithTheJournalNamingTheCommittedCsv) {
    append_csv("header\r\n");
    RunRecord record(dir_.string(), journal(), csv_fd_);
    EXPECT_EQ(journal_, "csv 8\n");
    EXPECT_FALSE(unfinished_);

    record.begin("5");
    EXPECT_EQ(journal_, "csv 8\n5\n");
    append_csv("row 5\r\n");
    record.commit("5");
    record.begin("40");
    append_csv("row 4");  // a row cut short by a failure
    // The committed size is 8 bytes of header plus 7 of row 5, which makes 15. Saving cuts the CSV
    // back to that size, so the half row of activity 40 disappears and its next attempt starts on
    // a clean line.
    record.save();
    EXPECT_EQ(util::read_file(record_path()), R"({"ids": ["5"]})");
    EXPECT_EQ(util::read_file(csv_path()), "header\r\nrow 5\r\n");
    EXPECT_EQ(journal_, "csv 15\n40\n");  // the begun activity is left to the next run
    EXPECT_TRUE(unfinished_);
}

TEST_F(RunRecordTest, AJournalLeftByAKilledRunCutsTheCsvAndLeavesItsActivitiesUnfinished) {
    util::write_to_file(record_path(), R"({"ids": ["1"]})", util::Mode::text, 0);
    append_csv("header\r\nrow 1\r\nrow 2\r\nrow 3 cut");
    // Header and row 1 make 15 bytes, so everything from row 2 on was never committed and is cut,
    // even though row 2 is complete.
    left_ = "csv 15\n2\n3\n1\n";
    const csv::testing_log::LogCapture log;
    RunRecord record(dir_.string(), journal(), csv_fd_);
    EXPECT_EQ(util::read_file(csv_path()), "header\r\nrow 1\r\n");
    EXPECT_TRUE(record.unfinished("2"));
    EXPECT_TRUE(record.unfinished("3"));
    EXPECT_FALSE(record.unfinished("1"));  // in the record: its row came before the size
    EXPECT_EQ(journal_, "csv 15\n2\n3\n");
    EXPECT_TRUE(unfinished_);

    append_csv("row 2\r\n");
    // Activity 2 is still in the journal taken over from the killed run, so it is committed
    // without a new begin. Its 7 bytes move the size from 15 to 22, and only 3 stays unfinished.
    record.commit("2");
    record.save();
    EXPECT_EQ(journal_, "csv 22\n3\n");
    EXPECT_EQ(util::read_file(record_path()), R"({"ids": ["1", "2"]})");
}

TEST_F(RunRecordTest, ACsvShorterThanTheJournalSaysIsLeftAlone) {
    append_csv("header\r\n");
    // Setting the length to 100 would pad the 8 bytes with 92 zeros. The journal starts again from
    // the real size instead.
    left_ = "csv 100\n";
    const RunRecord record(dir_.string(), journal(), csv_fd_);
    EXPECT_EQ(util::read_file(csv_path()), "header\r\n");
    EXPECT_EQ(journal_, "csv 8\n");
}

TEST_F(RunRecordTest, AnAdoptedIdIsRecordedWithAnInfoAndNothingIsWrittenBeforeSave) {
    util::write_to_file(record_path(), R"({"x": [1], "ids": ["2"]})", util::Mode::text, 0);
    RunRecord record(dir_.string(), journal(), csv_fd_);
    // Capturing starts after the constructor, so the log holds only what the adoptions and the
    // save report.
    const csv::testing_log::LogCapture log;
    record.adopt("10");
    record.adopt("2");
    EXPECT_EQ(util::read_file(record_path()), R"({"x": [1], "ids": ["2"]})");
    record.save();
    // The ids are in string order, not in order of adoption, which puts 10 before 2. The unrelated
    // member x survives the rewrite.
    EXPECT_EQ(util::read_file(record_path()), R"({"x": [1], "ids": ["10", "2"]})");
    const std::string adopted =
        "Activity 10 has a data file but was not in " + record_path() + "; recorded it";
    EXPECT_NE(log.lines().find(adopted), std::string::npos) << log.lines();
    EXPECT_EQ(log.lines().find("Activity 2 "), std::string::npos);
}

TEST_F(RunRecordTest, ManyCommitsWriteTheRecordOnlyWhenASecondHasPassed) {
    RunRecord record(dir_.string(), journal(), csv_fd_);
    for (int id = 0; id < 200; ++id) {
        record.begin(std::to_string(id));
        record.commit(std::to_string(id));
    }
    record.save();
    EXPECT_EQ(record.ids().size(), 200U);
    // No row was written, so the size stays 0, and with each begun activity committed no id is
    // left in the journal.
    EXPECT_EQ(journal_, "csv 0\n");
    EXPECT_FALSE(unfinished_);
}

}  // namespace
}  // namespace kestrix::exporter
