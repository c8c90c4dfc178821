#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <functional>
#include <random>
#include <set>

#include "../csv/log_capture.hpp"
#include "store/filtering.hpp"
#include "store/run_record.hpp"
#include "store/written_form.hpp"
#include "util/errors.hpp"
#include "util/files.hpp"

namespace kestrix::store {
namespace {

namespace fs = std::filesystem;

// Adds one id to the record in directory as a run does: a RunRecord of its
// own, committed and saved.
void update_download_stats(const std::string& activity_id, const std::string& directory) {
    RunRecord record(directory, {}, -1);
    record.commit(activity_id);
    record.save();
}

class ReadExclude : public testing::Test {
protected:
    void SetUp() override {
        dir_ = fs::temp_directory_path() / ("kestrix-exclude-" + std::to_string(::getpid()));
        fs::create_directories(dir_);
    }
    void TearDown() override { fs::remove_all(dir_); }

    std::string file_with(const std::string& content) {
        const auto path = dir_ / "exclude.json";
        std::ofstream(path, std::ios::binary) << content;
        return path.string();
    }

    // Runs read_exclude and gives what it printed.
    std::string printed(const std::string& file, std::optional<std::vector<std::string>>& result) {
        testing::internal::CaptureStdout();
        result = read_exclude(file);
        return testing::internal::GetCapturedStdout();
    }

    fs::path dir_;
};

TEST_F(ReadExclude, GivesTheStringIds) {
    struct Case {
        std::string content;
        std::vector<std::string> ids;
    };
    const std::vector<Case> cases = {
        {R"({"ids": ["6176888711"]})", {"6176888711"}},
        {R"({"ids": []})", {}},
        {R"({"other": 1, "ids": ["2", "1", "2"]})", {"2", "1", "2"}},
        {R"({"ids": [6176888711, "5", null]})", {"5"}},  // numbers never match an id text
        {"\n{ \"ids\" : [ \"7\" ] }\n", {"7"}},
    };
    for (const auto& c : cases) {
        std::optional<std::vector<std::string>> result;
        EXPECT_EQ(printed(file_with(c.content), result), "") << c.content;
        ASSERT_TRUE(result) << c.content;
        EXPECT_EQ(*result, c.ids) << c.content;
    }
}

TEST_F(ReadExclude, UnusableFilesGiveNothingAfterTheirMessage) {
    std::optional<std::vector<std::string>> result;
    const std::string missing = (dir_ / "missing.json").string();
    EXPECT_EQ(printed(missing, result), "File not found: " + missing + "\n");
    EXPECT_FALSE(result);

    EXPECT_EQ(printed("", result), "File not found: \n");
    EXPECT_FALSE(result);

    EXPECT_EQ(printed(dir_.string(), result), "Not a file: " + dir_.string() + "\n");
    EXPECT_FALSE(result);

    for (const std::string broken : {"", "{\"ids\": [", "ids", "\xEF\xBB\xBF{\"ids\": []}"}) {
        const std::string file = file_with(broken);
        EXPECT_EQ(printed(file, result), "No valid json in: " + file + "\n") << broken;
        EXPECT_FALSE(result);
    }
}

TEST_F(ReadExclude, ValidJsonOfTheWrongShapeIsAFailure) {
    for (const std::string wrong : {"[]", "\"ids\"", R"({"id": []})", R"({"ids": "6176888711"})"}) {
        EXPECT_THROW(read_exclude(file_with(wrong)), Failure) << wrong;
    }
    EXPECT_THROW(read_exclude(file_with("{\"ids\": [\"\xFF\"]}")), Failure);
}

class DownloadRecord : public ReadExclude {
protected:
    std::string record_path() const { return (dir_ / "downloaded_ids.json").string(); }
    std::string record() const { return util::read_file(record_path()); }
    void write_record(const std::string& text) const {
        std::ofstream(record_path(), std::ios::binary) << text;
    }
    std::vector<std::string> broken_copies() const {
        std::vector<std::string> names;
        for (const auto& entry : fs::directory_iterator(dir_)) {
            const auto name = entry.path().filename().string();
            if (name.starts_with("downloaded_ids.json.broken-")) names.push_back(name);
        }
        return names;
    }
};

TEST_F(DownloadRecord, FirstIdCreatesTheRecord) {
    update_download_stats("6176888711", dir_.string());
    EXPECT_EQ(record(), R"({"ids": ["6176888711"]})");
}

TEST_F(DownloadRecord, IdsStaySortedAsTexts) {
    update_download_stats("999", dir_.string());
    update_download_stats("1000", dir_.string());
    EXPECT_EQ(record(), R"({"ids": ["1000", "999"]})");
    update_download_stats("5", dir_.string());
    update_download_stats("0", dir_.string());
    update_download_stats("99", dir_.string());
    EXPECT_EQ(record(), R"({"ids": ["0", "1000", "5", "99", "999"]})");
}

TEST_F(DownloadRecord, IdsInAnyOrderAndEditsBetweenThemAllCount) {
    const auto expected = [](const std::set<std::string>& ids) {
        std::string text = "{\"ids\": [";
        for (const auto& id : ids) text += (id == *ids.begin() ? "\"" : ", \"") + id + "\"";
        return text + "]}";
    };
    std::mt19937 random(7);
    std::set<std::string> ids;
    for (int round = 0; round < 300; ++round) {
        // Front, middle and end places, repeats, and ids of other lengths.
        const std::string id = std::to_string(random() % 400 + (round % 7 == 0 ? 10000 : 100));
        testing::internal::CaptureStdout();
        update_download_stats(id, dir_.string());
        testing::internal::GetCapturedStdout();
        ids.insert(id);
        ASSERT_EQ(record(), expected(ids)) << "round " << round << " after " << id;
        if (round == 150) {
            // Another hand rewrites the record with a text of the same length.
            std::string edited = record();
            edited[edited.find('"', 9) + 1] = '9';
            write_record(edited);
            ids.clear();
            const auto document = nlohmann::ordered_json::parse(edited);
            for (const auto& kept : document["ids"]) ids.insert(kept.get<std::string>());
        }
    }
}

TEST_F(DownloadRecord, UpdatesLeaveOnlyTheRecord) {
    for (const char* id : {"3", "1", "2"}) update_download_stats(id, dir_.string());
    std::vector<std::string> names;
    for (const auto& entry : fs::directory_iterator(dir_)) names.push_back(entry.path().filename().string());
    EXPECT_EQ(names, (std::vector<std::string>{"downloaded_ids.json"}));
    EXPECT_EQ(record(), R"({"ids": ["1", "2", "3"]})");
}

TEST_F(DownloadRecord, EditsByAnotherProgramBetweenUpdatesAreKept) {
    struct Case {
        std::string edited;
        std::string id;
        std::string after;
    };
    const std::vector<Case> cases = {
        {R"({"ids": ["1", "5"]})", "3", R"({"ids": ["1", "3", "5"]})"},  // an id added
        {R"({"ids": ["2"]})", "3", R"({"ids": ["2", "3"]})"},            // one taken out
        {R"({"ids": ["9", "1"], "by": "tool"})", "3", R"({"ids": ["1", "3", "9"], "by": "tool"})"},
        {R"({"ids": ["1", "2"]})", "2", R"({"ids": ["1", "2"]})"},  // already there now
    };
    for (const auto& c : cases) {
        fs::remove(record_path());
        update_download_stats("1", dir_.string());
        ASSERT_EQ(record(), R"({"ids": ["1"]})");
        write_record(c.edited);
        testing::internal::CaptureStdout();
        update_download_stats(c.id, dir_.string());
        testing::internal::GetCapturedStdout();
        EXPECT_EQ(record(), c.after) << c.edited;
    }
}

TEST_F(DownloadRecord, RepeatedIdLeavesTheFileUntouched) {
    write_record(R"({"ids": ["2", "1"],   "note": "hand-edited"})");
    const auto before = fs::last_write_time(record_path());
    testing::internal::CaptureStdout();
    update_download_stats("1", dir_.string());
    testing::internal::GetCapturedStdout();
    EXPECT_EQ(record(), R"({"ids": ["2", "1"],   "note": "hand-edited"})");
    EXPECT_EQ(fs::last_write_time(record_path()), before);

    write_record(R"({"ids": ["1", "2"]})");
    update_download_stats("2", dir_.string());
    EXPECT_EQ(record(), R"({"ids": ["1", "2"]})");
}

TEST_F(DownloadRecord, OtherMembersKeepTheirPlace) {
    struct Case {
        std::string before;
        std::string id;
        std::string after;
    };
    const std::vector<Case> cases = {
        {R"({"owner": "Ann", "ids": ["5"], "n": 1.5})", "3",
         R"({"owner": "Ann", "ids": ["3", "5"], "n": 1.5})"},
        {R"({"who": "Zoë 🏃", "v": [1, true, null]})", "7",
         R"({"who": "Zo\u00eb \ud83c\udfc3", "v": [1, true, null], "ids": ["7"]})"},
        {R"({"ids":["2","1"]})", "3", R"({"ids": ["1", "2", "3"]})"},
        {"\"\"", "4", R"({"ids": ["4"]})"},
        {"", "4", R"({"ids": ["4"]})"},
        {"  \n", "4", R"({"ids": ["4"]})"},
        {R"({"ids": ["10", "9"]})", "8", R"({"ids": ["10", "8", "9"]})"},
    };
    for (const auto& c : cases) {
        write_record(c.before);
        update_download_stats(c.id, dir_.string());
        EXPECT_EQ(record(), c.after) << c.before;
    }
    EXPECT_TRUE(broken_copies().empty());
}

TEST_F(DownloadRecord, UnusableRecordIsMovedAsideNotLost) {
    for (const std::string& broken :
         {std::string("{\"ids\": [\"1\""), std::string("\xEF\xBB\xBF{\"ids\": []}"), std::string("[\"1\"]"),
          std::string(R"({"ids": [1, 2]})")}) {
        write_record(broken);
        testing::internal::CaptureStderr();
        update_download_stats("42", dir_.string());
        testing::internal::GetCapturedStderr();
        EXPECT_EQ(record(), R"({"ids": ["42"]})") << broken;
        const auto copies = broken_copies();
        ASSERT_EQ(copies.size(), 1U) << broken;
        EXPECT_EQ(util::read_file((dir_ / copies[0]).string()), broken);
        fs::remove(dir_ / copies[0]);
    }
}

// Copies are named by the second they are made in: records moved aside in one
// second, a dangling link among them, must each keep a name of their own.
TEST_F(DownloadRecord, RecordsMovedAsideInOneSecondAreAllKept) {
    const csv::testing_log::LogCapture log;
    fs::create_symlink(dir_ / "none", record_path());
    set_aside_unusable_record(dir_.string());
    for (const std::string broken : {"not json 1", "not json 2", "not json 3"}) {
        write_record(broken);
        testing::internal::CaptureStdout();
        update_download_stats("42", dir_.string());
        testing::internal::GetCapturedStdout();
        fs::remove(record_path());
    }
    std::vector<std::string> kept;
    for (const auto& name : broken_copies()) {
        const fs::path copy = dir_ / name;
        kept.push_back(fs::is_symlink(copy) ? "link to " + fs::read_symlink(copy).filename().string()
                                            : util::read_file(copy.string()));
    }
    std::sort(kept.begin(), kept.end());
    EXPECT_EQ(kept, (std::vector<std::string>{"link to none", "not json 1", "not json 2", "not json 3"}));
}

TEST_F(DownloadRecord, ALinkedOrSpecialRecordIsSetAsideAndItsTargetKept) {
    const fs::path target = dir_ / "target.json";
    std::ofstream(target) << R"({"ids": ["1"]})";
    struct Case {
        std::string what;
        std::function<void()> plant;
        std::string why;
    };
    const std::vector<Case> cases = {
        {"a link to a record", [&] { fs::create_symlink(target, record_path()); }, "is a symbolic link"},
        {"a dangling link", [&] { fs::create_symlink(dir_ / "none", record_path()); }, "is a symbolic link"},
        {"a directory", [&] { fs::create_directory(record_path()); }, "is not a regular file"},
    };
    for (const auto& c : cases) {
        c.plant();
        csv::testing_log::LogCapture log;
        set_aside_unusable_record(dir_.string());
        const std::string warned = log.lines();
        EXPECT_FALSE(fs::exists(fs::symlink_status(record_path()))) << c.what;
        const auto copies = broken_copies();
        ASSERT_EQ(copies.size(), 1U) << c.what;
        EXPECT_TRUE(warned.starts_with("warning Download record " + record_path() + " " + c.why +
                                       "; moved it to " + record_path() + ".broken-"))
            << c.what << ": " << warned;
        fs::remove_all(dir_ / copies[0]);
        update_download_stats("42", dir_.string());
        EXPECT_EQ(record(), R"({"ids": ["42"]})") << c.what;
        fs::remove(record_path());
    }
    EXPECT_EQ(util::read_file(target.string()), R"({"ids": ["1"]})");

    // An ordinary record, or none, stays where it is.
    set_aside_unusable_record(dir_.string());
    write_record(R"({"ids": ["7"]})");
    set_aside_unusable_record(dir_.string());
    EXPECT_EQ(record(), R"({"ids": ["7"]})");
    EXPECT_TRUE(broken_copies().empty());
}

TEST(WrittenForm, PythonStyleSeparatorsAndAsciiEscapes) {
    struct Case {
        std::string json;
        std::string text;
    };
    const std::vector<Case> cases = {
        {R"({"ids": ["6176888711"]})", R"({"ids": ["6176888711"]})"},
        {"{}", "{}"},
        {"[]", "[]"},
        {R"({"a": {"b": [1, 2.0, -0.5, 1e-05, 1e+16]}})", R"({"a": {"b": [1, 2.0, -0.5, 1e-05, 1e+16]}})"},
        {R"(["q\"b\\s/", "\n\r\t\b\f", "\u0001\u007f", "\u00e9\u20ac", "\ud83c\udfc3"])",
         R"(["q\"b\\s/", "\n\r\t\b\f", "\u0001\u007f", "\u00e9\u20ac", "\ud83c\udfc3"])"},
        {R"([true, false, null])", "[true, false, null]"},
    };
    for (const auto& c : cases) EXPECT_EQ(written_form(Json::parse(c.json)), c.text) << c.json;
}

}  // namespace
}  // namespace kestrix::store
