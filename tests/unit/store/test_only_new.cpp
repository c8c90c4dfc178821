#include <gtest/gtest.h>

#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <set>
#include <string>
#include <vector>

#include "../temp_folder.hpp"
#include "store/filtering.hpp"
#include "store/only_new.hpp"

namespace kestrix::store {
namespace {

namespace fs = std::filesystem;

class ExportedBefore : public testing::Test {
protected:
    void write(const std::string& relative, const std::string& content) {
        fs::create_directories((dir_ / relative).parent_path());
        std::ofstream(dir_ / relative, std::ios::binary) << content;
    }

    std::set<std::string> exported() const {
        const auto ids = exported_before(dir_.string());
        return {ids.begin(), ids.end()};
    }

    const testing_support::TempFolder temp_{"only-new"};
    const fs::path dir_ = temp_.path();
};

TEST_F(ExportedBefore, RecordedAndPresentBoth) {
    write("downloaded_ids.json", R"({"ids": ["1", "2", "3", "4"]})");
    write("activity_1.gpx", "x");            // recorded and present
    write("2020/activity_2_Ride.tcx", "x");  // under another subdirectory and suffix
    write("activity_3_samples.json", "{}");  // its data file was deleted by hand
    write("activity_5.gpx", "x");            // present but not recorded
    EXPECT_EQ(exported(), (std::set<std::string>{"1", "2"}));
}

TEST_F(ExportedBefore, AnUnusableOrMissingRecordHoldsNone) {
    write("activity_1.gpx", "x");
    EXPECT_TRUE(exported().empty());
    for (const std::string record :
         {"{\"ids\": [\"1\"", "[\"1\"]", "{\"ids\": [1]}", "\xEF\xBB\xBF{\"ids\": [\"1\"]}",
          "{\"ids\": [\"1\"], \"x\": \"\xFF\"}", "{\"ids\": \"1\"}"}) {
        write("downloaded_ids.json", record);
        EXPECT_TRUE(exported().empty()) << record;
        std::ifstream in(dir_ / "downloaded_ids.json", std::ios::binary);
        EXPECT_EQ(std::string(std::istreambuf_iterator<char>(in), {}), record) << "left as it was";
    }
    fs::remove(dir_ / "downloaded_ids.json");
    write("elsewhere.json", R"({"ids": ["1"]})");
    fs::create_symlink(dir_ / "elsewhere.json", dir_ / "downloaded_ids.json");
    EXPECT_TRUE(exported().empty());
}

TEST_F(ExportedBefore, AnEmptyRecordHoldsNone) {
    write("activity_1.gpx", "x");
    for (const std::string record : {"", "\"\"", " \n"}) {
        write("downloaded_ids.json", record);
        EXPECT_TRUE(exported().empty()) << record;
    }
}

TEST(RecordedIds, TheIdsAsWritten) {
    const testing_support::TempFolder temp("recorded");
    std::ofstream(temp.path() / "downloaded_ids.json") << R"({"x": 1, "ids": ["1000", "999"]})";
    EXPECT_EQ(recorded_ids(temp.path().string()), (std::vector<std::string>{"1000", "999"}));
}

TEST(MarkExportedBefore, OnlyItemsToDownloadWhoseIdIsListed) {
    const auto item = [](long long index, char action, const char* summary) {
        return catalogue::ActionItem{index, static_cast<catalogue::Action>(action), Json::parse(summary)};
    };
    std::vector<catalogue::ActionItem> actions = {
        item(0, 's', R"({"activityId": 1})"),   item(1, 'e', R"({"activityId": 2})"),
        item(2, 'd', R"({"activityId": 3})"),   item(3, 'd', R"({"activityId": 4})"),
        item(4, 'd', R"({"activityId": "5"})"), item(5, 'd', R"({"activityName": "no id"})"),
        item(6, 'd', R"({"activityId": 7.0})"),
    };
    mark_exported_before(actions, {"1", "2", "3", "5", "7", "7.0"});
    std::string marks;
    for (const auto& a : actions) marks += static_cast<char>(a.action);
    EXPECT_EQ(marks, "sepdddd");
}

}  // namespace
}  // namespace kestrix::store
