#include <gtest/gtest.h>

#include <map>

#include "export/lookups.hpp"
#include "service/endpoints.hpp"
#include "util/errors.hpp"

namespace kestrix::exporter {
namespace {

// Answers by URL and records the requests and the files written.
struct Fakes {
    std::map<std::string, std::string> answers = {};
    std::vector<std::string> urls = {};
    std::vector<std::pair<std::string, std::string>> files = {};
    std::vector<std::int64_t> file_times = {};

    HttpCaller caller() {
        return [this](const std::string& url) {
            urls.push_back(url);
            const auto found = answers.find(url);
            if (found == answers.end()) throw Failure("unexpected request " + url);
            return found->second;
        };
    }
    FileWriter writer() {
        return [this](const std::string& name, std::string_view content, util::Mode, std::int64_t time) {
            files.emplace_back(name, std::string(content));
            file_times.push_back(time);
        };
    }
};

Json details_with(const std::string& metadata) {
    return Json::parse(R"({"activityId": 1, "summaryDTO": {"duration": 1.0}, "metadataDTO": )" + metadata + "}");
}

class ExtractDevice : public testing::Test {
protected:
    void SetUp() override { args_.directory = "export"; }
    std::optional<std::string> device(const std::string& metadata) {
        return extract_device(cache_, details_with(metadata), 1591074309, args_, fakes_.caller(), fakes_.writer());
    }
    Args args_;
    DeviceCache cache_;
    Fakes fakes_;
};

TEST_F(ExtractDevice, OneRequestPerInstallationIdAndRun) {
    fakes_.answers[service::url_device("3456")] = R"({"productDisplayName": "Forerunner 955", "versionString": "19.18"})";
    const std::string metadata = R"({"deviceApplicationInstallationId": 3456, "deviceMetaDataDTO": {"deviceId": 3999}})";
    EXPECT_EQ(device(metadata), "Forerunner 955 19.18");
    EXPECT_EQ(device(metadata), "Forerunner 955 19.18");
    EXPECT_EQ(fakes_.urls.size(), 1U);
    ASSERT_EQ(fakes_.files.size(), 1U);
    EXPECT_EQ(fakes_.files[0].first, "export/device_3456.json");
    EXPECT_EQ(fakes_.file_times[0], 1591074309);
}

TEST_F(ExtractDevice, NoRequestForDeviceIdZero) {
    for (const std::string id : {"\"0\"", "0", "null", "\"\""}) {
        cache_.clear();
        EXPECT_EQ(device(R"({"deviceApplicationInstallationId": 7, "deviceMetaDataDTO": {"deviceId": )" + id + "}}"),
                  std::nullopt)
            << id;
    }
    EXPECT_TRUE(fakes_.urls.empty());
    EXPECT_TRUE(fakes_.files.empty());
}

TEST_F(ExtractDevice, MissingDeviceMetadataStillAsks) {
    fakes_.answers[service::url_device("8")] = "";
    EXPECT_EQ(device(R"({"deviceApplicationInstallationId": 8})"), "device-id:8");
    ASSERT_EQ(fakes_.files.size(), 1U);
    EXPECT_EQ(fakes_.files[0].second, "");
}

TEST_F(ExtractDevice, IncompleteInfoStaysNoneForTheRun) {
    fakes_.answers[service::url_device("9")] = R"({"versionString": "1.0"})";
    EXPECT_EQ(device(R"({"deviceApplicationInstallationId": 9, "deviceMetaDataDTO": {}})"), std::nullopt);
    EXPECT_EQ(device(R"({"deviceApplicationInstallationId": 9, "deviceMetaDataDTO": {}})"), std::nullopt);
    EXPECT_EQ(fakes_.urls.size(), 1U);
}

TEST_F(ExtractDevice, NoMetadataOrInstallationIdGivesNone) {
    EXPECT_EQ(device("null"), std::nullopt);
    EXPECT_EQ(device("{}"), std::nullopt);
    EXPECT_EQ(device(R"({"deviceApplicationInstallationId": 0})"), std::nullopt);
    EXPECT_TRUE(cache_.empty());
    EXPECT_TRUE(fakes_.urls.empty());
}

TEST(LoadZones, SlotsByZoneNumber) {
    Fakes fakes;
    Args args;
    args.directory = "export";
    fakes.answers[service::url_zones("5")] =
        R"([{"zoneNumber": 2, "secsInZone": 61.5, "zoneLowBoundary": 120},
            {"zoneNumber": 0, "secsInZone": 1, "zoneLowBoundary": 1},
            {"secsInZone": 1, "zoneLowBoundary": 1},
            {"zoneNumber": 5, "secsInZone": 0, "zoneLowBoundary": 180},
            {"zoneNumber": 2, "secsInZone": 62, "zoneLowBoundary": 121},
            {"zoneNumber": 9, "secsInZone": 1, "zoneLowBoundary": 1}])";
    const csv::HrZones zones = load_zones("5", 0, args, fakes.caller(), fakes.writer());
    EXPECT_FALSE(zones[0]);
    ASSERT_TRUE(zones[1]);
    EXPECT_EQ(zones[1]->secsInZone, 62);
    EXPECT_EQ(zones[1]->zoneLowBoundary, 121);
    EXPECT_FALSE(zones[2]);
    ASSERT_TRUE(zones[4]);
    EXPECT_EQ(zones[4]->zoneLowBoundary, 180);
    ASSERT_EQ(fakes.files.size(), 1U);
    EXPECT_EQ(fakes.files[0].first, "export/activity_5_zones.json");
}

TEST(LoadZones, EmptyListGivesEmptySlots) {
    for (const std::string empty : {"[]", "null"}) {
        Fakes fakes;
        fakes.answers[service::url_zones("5")] = empty;
        const csv::HrZones zones = load_zones("5", 0, Args{}, fakes.caller(), fakes.writer());
        EXPECT_EQ(zones, csv::HR_ZONES_EMPTY) << empty;
        EXPECT_EQ(fakes.files.size(), 1U);
    }
}

TEST(LoadZones, ZoneWithoutItsValuesIsAFailure) {
    Fakes fakes;
    fakes.answers[service::url_zones("5")] = R"([{"zoneNumber": 1, "secsInZone": 3}])";
    EXPECT_THROW(load_zones("5", 0, Args{}, fakes.caller(), fakes.writer()), Failure);
}

}  // namespace
}  // namespace kestrix::exporter
