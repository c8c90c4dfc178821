#include <gtest/gtest.h>

#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "../temp_folder.hpp"
#include "store/present_files.hpp"

namespace kestrix::store {
namespace {

using detail::data_file_activity_id;

namespace fs = std::filesystem;

struct NameCase {
    std::string name;
    std::optional<std::string> id;     // in the export directory itself
    std::optional<std::string> below;  // in a folder below it
};

TEST(DataFileActivityId, EveryFormatPrefixAndSuffixButNoOtherFile) {
    const std::optional<std::string> none;
    const std::vector<NameCase> cases = {
        {"activity_123.gpx", "123", "123"},
        {"activity_123.tcx", "123", "123"},
        {"activity_123.zip", "123", "123"},
        {"activity_123.json", "123", "123"},
        {"activity_123.fit", "123", "123"},
        {"activity_123.FIT", "123", "123"},
        {"20180308-122322-activity_123.gpx", "123", "123"},
        {"20180308-122322.0-activity_123.gpx", "123", "123"},
        {"activity_123_Morning_Run.gpx", "123", "123"},
        {"activity_123_Run_5.5k_(easy).tcx", "123", "123"},
        {"activity_123_.gpx", "123", "123"},  // the suffix of an empty name
        {"20180308-122322-activity_123_Cafe_Zurich.fit", "123", "123"},
        {"activity_21345678901.json", "21345678901", "21345678901"},
        // The lookups' documents in the export directory; below it they can
        // only be JSON data files with a description suffix.
        {"activity_123_samples.json", none, "123"},
        {"activity_123_zones.json", none, "123"},
        {"20180308-122322-activity_123_zones.json", "123", "123"},
        {"activity_123_samples.gpx", "123", "123"},
        {"activity_123-gear.json", none, none},
        {"activity_123.csv", none, none},
        {"activity_123", none, none},
        {"activity_.gpx", none, none},
        {"activity_abc.gpx", none, none},
        {"activity_123 copy.gpx", none, none},
        {"activity_123.gpx.kestrix-4242", none, none},
        {".activity_123.gpx.kestrix-4242", none, none},  // a temporary file
        {"my-activity_123.gpx", none, none},
        // A time prefix ends in "-"; digits run straight into the stem only in
        // a name the program never wrote.
        {"20180308-122322activity_123.gpx", none, none},
        {"20180308-122322.activity_123.gpx", none, none},
        {"child_123.json", none, none},
        {"device_3456.json", none, none},
        {"activities-1-1000.json", none, none},
        {"downloaded_ids.json", none, none},
        {"activities.csv", none, none},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(data_file_activity_id(c.name, Place::export_directory), c.id) << c.name;
        EXPECT_EQ(data_file_activity_id(c.name, Place::below), c.below) << c.name;
    }
}

class ActivitiesWithDataFiles : public testing::Test {
protected:
    void file(const std::string& relative) {
        fs::create_directories((dir_ / relative).parent_path());
        std::ofstream(dir_ / relative) << "x";
    }

    std::set<std::string> found() const {
        const auto ids = activities_with_data_files(dir_.string());
        return {ids.begin(), ids.end()};
    }

    const testing_support::TempFolder temp_{"present"};
    const fs::path dir_ = temp_.path();
};

TEST_F(ActivitiesWithDataFiles, FindsDataFilesAtAnyDepthAndNothingElse) {
    file("activity_1.gpx");
    file("2018/03/20180308-122322-activity_2_Morning_Run.tcx");
    file("sub/activity_3.fit");
    file("activity_4_samples.json");
    file("activity_4_zones.json");
    file("activity_4-gear.json");
    file("device_5.json");
    file("child_6.json");
    file("activities-1-1000.json");
    file("sub/deeper/still/activity_7.zip");
    fs::create_directories(dir_ / "activity_8.gpx");  // a folder, not a file
    // In the first folder below, a name of a lookup's document is a JSON data
    // file with a description suffix: the lookups write only into the export
    // directory itself.
    file("2020/activity_11_samples.json");
    EXPECT_EQ(found(), (std::set<std::string>{"1", "2", "3", "7", "11"}));
}

TEST_F(ActivitiesWithDataFiles, AnEmptyFileCountsAndLinksToFoldersAreNotFollowed) {
    std::ofstream(dir_ / "activity_9.zip");  // the empty file of a missing original
    const fs::path outside = dir_.string() + "-outside";
    fs::create_directories(outside);
    std::ofstream(outside / "activity_10.gpx") << "x";
    fs::create_directory_symlink(outside, dir_ / "linked");
    EXPECT_EQ(found(), (std::set<std::string>{"9"}));
    fs::remove_all(outside);
}

TEST_F(ActivitiesWithDataFiles, AMissingDirectoryHasNone) {
    EXPECT_TRUE(activities_with_data_files((dir_ / "missing").string()).empty());
}

}  // namespace
}  // namespace kestrix::store
