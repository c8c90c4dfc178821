#include <gtest/gtest.h>

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "../csv/log_capture.hpp"
#include "../sync_log.hpp"
#include "../temp_folder.hpp"
#include "store/run_record.hpp"
#include "util/files.hpp"

namespace kestrix::store {
namespace {

namespace fs = std::filesystem;

TEST(RecordText, WritesTheIdsInPlaceAmongTheOtherMembers) {
    Json members = Json::object();
    members["note"] = "kept é";
    members["ids"] = Json::array();
    members["more"] = 1;
    EXPECT_EQ(record_text(members, {"1000", "999", "a\"b"}),
              R"({"note": "kept \u00e9", "ids": ["1000", "999", "a\"b"], "more": 1})");
}

class RunRecordTest : public testing::Test {
protected:
    void SetUp() override {
        csv_fd_ = ::open(csv_path().c_str(), O_RDWR | O_APPEND | O_CREAT, 0600);
        ASSERT_GE(csv_fd_, 0);
    }
    void TearDown() override { ::close(csv_fd_); }

    std::string csv_path() const { return (dir_ / "activities.csv").string(); }
    std::string record_path() const { return (dir_ / "downloaded_ids.json").string(); }
    void append_csv(const std::string& text) const {
        ASSERT_EQ(::write(csv_fd_, text.data(), text.size()), static_cast<ssize_t>(text.size()));
    }

    // The journal as its file would hold it; each change is noted in `log` too.
    JournalIo journal(testing_support::SyncLog* log = nullptr) {
        return {left_,
                [this, log](std::string_view text, bool unfinished) {
                    journal_ = std::string(text);
                    unfinished_ = unfinished;
                    if (log) log->add("journal " + journal_);
                },
                [this, log](std::string_view line) {
                    journal_ += std::string(line);
                    if (log) log->add("journal " + journal_);
                }};
    }

    const testing_support::TempFolder temp_{"run-record"};
    const fs::path dir_ = temp_.path();
    int csv_fd_ = -1;
    Journal left_;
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
    record.save();
    EXPECT_EQ(util::read_file(record_path()), R"({"ids": ["5"]})");
    EXPECT_EQ(util::read_file(csv_path()), "header\r\nrow 5\r\n");
    EXPECT_EQ(journal_, "csv 15\n40\n");  // the begun activity is left to the next run
    EXPECT_TRUE(unfinished_);
}

TEST_F(RunRecordTest, AJournalLeftByAKilledRunCutsTheCsvAndLeavesItsActivitiesUnfinished) {
    util::write_to_file(record_path(), R"({"ids": ["1"]})", util::Mode::text, 0);
    append_csv("header\r\nrow 1\r\nrow 2\r\nrow 3 cut");
    left_ = {15, {"2", "3", "1"}};
    const csv::testing_log::LogCapture log;
    RunRecord record(dir_.string(), journal(), csv_fd_);
    EXPECT_EQ(util::read_file(csv_path()), "header\r\nrow 1\r\n");
    EXPECT_TRUE(record.unfinished("2"));
    EXPECT_TRUE(record.unfinished("3"));
    EXPECT_FALSE(record.unfinished("1"));  // in the record: its row came before the size
    EXPECT_EQ(journal_, "csv 15\n2\n3\n");
    EXPECT_TRUE(unfinished_);

    append_csv("row 2\r\n");
    record.commit("2");
    record.save();
    EXPECT_EQ(journal_, "csv 22\n3\n");
    EXPECT_EQ(util::read_file(record_path()), R"({"ids": ["1", "2"]})");
}

TEST_F(RunRecordTest, ACsvShorterThanTheJournalSaysIsLeftAlone) {
    append_csv("header\r\n");
    left_ = {100, {}};
    const RunRecord record(dir_.string(), journal(), csv_fd_);
    EXPECT_EQ(util::read_file(csv_path()), "header\r\n");
    EXPECT_EQ(journal_, "csv 8\n");
}

TEST_F(RunRecordTest, AnAdoptedIdIsRecordedWithAnInfoAndNothingIsWrittenBeforeSave) {
    util::write_to_file(record_path(), R"({"x": [1], "ids": ["2"]})", util::Mode::text, 0);
    RunRecord record(dir_.string(), journal(), csv_fd_);
    const csv::testing_log::LogCapture log;
    record.adopt("10");
    record.adopt("2");
    EXPECT_EQ(util::read_file(record_path()), R"({"x": [1], "ids": ["2"]})");
    record.save();
    EXPECT_EQ(util::read_file(record_path()), R"({"x": [1], "ids": ["10", "2"]})");
    const std::string adopted =
        "Activity 10 has a data file but was not in " + record_path() + "; recorded it";
    EXPECT_NE(log.lines().find(adopted), std::string::npos) << log.lines();
    EXPECT_EQ(log.lines().find("Activity 2 "), std::string::npos);
}

// An id that the journal would not read back would make the next run set the
// whole journal aside, losing the rows of every other activity it names.
TEST_F(RunRecordTest, AnIdTheJournalCannotNameIsLeftOutOfIt) {
    RunRecord record(dir_.string(), journal(), csv_fd_);
    for (const char* id : {"1.5", "-5", "18446744073709551615", "7"}) record.begin(id);
    EXPECT_EQ(journal_, "csv 0\n7\n");
    std::string why;
    EXPECT_TRUE(parse_journal(journal_, why)) << why;
}

TEST_F(RunRecordTest, ManyCommitsWriteTheRecordOnlyWhenASecondHasPassed) {
    RunRecord record(dir_.string(), journal(), csv_fd_);
    for (int id = 0; id < 200; ++id) {
        record.begin(std::to_string(id));
        record.commit(std::to_string(id));
    }
    record.save();
    EXPECT_EQ(record.ids().size(), 200U);
    EXPECT_EQ(journal_, "csv 0\n");
    EXPECT_FALSE(unfinished_);
}

struct CutCase {
    std::string csv;
    Journal left;
    std::string csv_after;
    std::vector<std::string> unfinished;
    std::string journal;
};

// The record holds "1"; the header is 8 bytes, each row 7.
TEST_F(RunRecordTest, AJournalLeftBehindCutsTheCsvBackToTheSizeItNamed) {
    const std::string rows = "header\r\nrow 1\r\nrow 2\r\n";
    const std::vector<CutCase> cases = {
        {rows + "row 3 c", {22, {"3"}}, rows, {"3"}, "csv 22\n3\n"},  // a row cut short
        {rows, {15, {"2", "1"}}, "header\r\nrow 1\r\n", {"2"}, "csv 15\n2\n"},
        {rows, {29, {"3"}}, rows, {"3"}, "csv 22\n3\n"},  // shorter than named: kept
        {rows, {22, {}}, rows, {}, "csv 22\n"},
        {rows, {-1, {"2"}}, rows, {"2"}, "csv 22\n2\n"},  // no size named: kept
        {rows, {0, {"2"}}, "", {"2"}, "csv 0\n2\n"},
        {rows, {}, rows, {}, "csv 22\n"},  // no journal left
    };
    for (const CutCase& c : cases) {
        ASSERT_EQ(::ftruncate(csv_fd_, 0), 0);
        append_csv(c.csv);
        util::write_to_file(record_path(), R"({"ids": ["1"]})", util::Mode::text, 0);
        left_ = c.left;
        const csv::testing_log::LogCapture log;
        const RunRecord record(dir_.string(), journal(), csv_fd_);
        EXPECT_EQ(util::read_file(csv_path()), c.csv_after) << c.csv;
        for (const char* id : {"1", "2", "3"}) {
            const bool named = std::find(c.unfinished.begin(), c.unfinished.end(), id) != c.unfinished.end();
            EXPECT_EQ(record.unfinished(id), named) << c.csv << " " << id;
        }
        EXPECT_EQ(journal_, c.journal) << c.csv;
        EXPECT_EQ(unfinished_, !c.unfinished.empty()) << c.csv;
        const bool cut = c.csv_after != c.csv;
        EXPECT_EQ(log.lines().find("Removed the CSV rows of") != std::string::npos, cut) << c.csv;
    }
}

// A power cut at any instant leaves what the next run completes only when
// each step is on the disk before the next one trusts it: the data files and
// rows before the journal forgets their activities, the journal before the
// record is replaced, the record's bytes before its rename, and the rename
// before the run goes on.
TEST_F(RunRecordTest, ASaveSyncsTheFilesThenTheJournalThenTheRecordAndThenItsFolder) {
    util::write_to_file(record_path(), R"({"ids": ["1"]})", util::Mode::text, 0);
    const std::string temporary = util::temporary_name_for(record_path());
    testing_support::SyncLog log([&] {
        return "record " + util::read_file(record_path()) + ", temporary " +
               util::read_file_if_present(temporary).value_or("none");
    });
    const std::string old_state = R"(record {"ids": ["1"]}, temporary none)";
    RunRecord record(dir_.string(), journal(&log), csv_fd_, log.syncs());
    record.begin("5");
    append_csv("row 5\r\n");
    record.commit("5");
    record.save();
    const std::string dir = dir_.string();
    EXPECT_EQ(log.events,
              (std::vector<std::string>{
                  "journal csv 0\n: " + old_state,
                  "journal csv 0\n5\n: " + old_state,
                  "file system " + dir + ": " + old_state,
                  "journal csv 7\n: " + old_state,
                  "file " + record_path() + R"(: record {"ids": ["1"]}, temporary {"ids": ["1", "5"]})",
                  "folder " + dir + R"(: record {"ids": ["1", "5"]}, temporary none)",
              }));
    // Nothing new: nothing is written or synced.
    log.events.clear();
    record.save();
    EXPECT_TRUE(log.events.empty());
}

}  // namespace
}  // namespace kestrix::store
