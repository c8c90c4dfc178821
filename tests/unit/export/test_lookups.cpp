/*
 * Checks the lookups that fetch extra data for an activity: device, heart rate zones, gear and
 * samples. Each test stores an answer or an HTTP status under a URL, calls one lookup with the
 * fake caller and writer, and compares its result, the requests made and the files written. The
 * lookups differ in what a failure means: an HTTP error passes through the device and zone
 * lookups, but becomes an empty result for gear and samples. The device lookup also depends on a
 * cache that is kept between calls.
 */
#include <gtest/gtest.h>

#include "../fakes.hpp"
#include "export/lookups.hpp"
#include "service/http/endpoints.hpp"
#include "util/errors.hpp"

namespace kestrix::exporter {
namespace {

using fakes::FakeFiles;
using fakes::FakeService;
using fakes::WrittenFile;

// Answers by URL and records the requests and the files written.
struct Fakes {
    FakeService service = {};
    FakeFiles files = {};

    HttpCaller caller() { return service.caller(); }
    FileWriter writer() { return files.writer(); }
};

// Splices the metadata in as raw JSON text, so a test can pass null or an empty object as well as
// a full one.
Json details_with(const std::string& metadata) {
    return Json::parse(R"({"activityId": 1, "summaryDTO": {"duration": 1.0}, "metadataDTO": )" + metadata +
                       "}");
}

// Keeps one cache for the whole test, so that repeated calls to device() behave like activities of
// the same run.
class ExtractDevice : public testing::Test {
protected:
    void SetUp() override { args_.directory = "export"; }
    std::optional<std::string> device(const std::string& metadata) {
        return extract_device(cache_, details_with(metadata), 1591074309, args_, fakes_.caller(),
                              fakes_.writer());
    }
    Args args_;
    DeviceCache cache_;
    Fakes fakes_;
};

TEST_F(ExtractDevice, OneRequestPerInstallationIdAndRun) {
    fakes_.service.answers[service::url_device("3456")] =
        R"({"productDisplayName": "Forerunner 955", "versionString": "19.18"})";
    // The two ids differ to show which one counts: the installation id 3456 appears in the URL and
    // the file name, 3999 in neither.
    const std::string metadata =
        R"({"deviceApplicationInstallationId": 3456, "deviceMetaDataDTO": {"deviceId": 3999}})";
    EXPECT_EQ(device(metadata), "Forerunner 955 19.18");
    // Answered from the cache: neither a second request nor a second file follows.
    EXPECT_EQ(device(metadata), "Forerunner 955 19.18");
    EXPECT_EQ(fakes_.service.urls.size(), 1U);
    ASSERT_EQ(fakes_.files.written.size(), 1U);
    EXPECT_EQ(fakes_.files.written[0].filename, "export/device_3456.json");
    EXPECT_EQ(fakes_.files.written[0].file_time, 1591074309);
}

TEST_F(ExtractDevice, NoRequestForDeviceIdZero) {
    // Zero as text or number, null and an empty text all mean that there is no device, so nothing
    // is asked even though an installation id is present.
    for (const std::string id : {"\"0\"", "0", "null", "\"\""}) {
        // Each round uses installation id 7. Without clearing, a result remembered from the first
        // round could answer the others and leave their ids untested.
        cache_.clear();
        EXPECT_EQ(device(R"({"deviceApplicationInstallationId": 7, "deviceMetaDataDTO": {"deviceId": )" + id +
                         "}}"),
                  std::nullopt)
            << id;
    }
    EXPECT_TRUE(fakes_.service.urls.empty());
    EXPECT_TRUE(fakes_.files.written.empty());
}

TEST_F(ExtractDevice, MissingDeviceMetadataStillAsks) {
    // An absent deviceMetaDataDTO is not the same as a device id of zero: the request is made. The
    // empty answer then gives a name built from the installation id, and the empty text is still
    // saved.
    fakes_.service.answers[service::url_device("8")] = "";
    EXPECT_EQ(device(R"({"deviceApplicationInstallationId": 8})"), "device-id:8");
    ASSERT_EQ(fakes_.files.written.size(), 1U);
    EXPECT_EQ(fakes_.files.written[0].content, "");
}

TEST_F(ExtractDevice, IncompleteInfoStaysNoneForTheRun) {
    fakes_.service.answers[service::url_device("9")] = R"({"versionString": "1.0"})";
    EXPECT_EQ(device(R"({"deviceApplicationInstallationId": 9, "deviceMetaDataDTO": {}})"), std::nullopt);
    // The missing name is remembered as well, so an id with incomplete information costs one
    // request per run.
    EXPECT_EQ(device(R"({"deviceApplicationInstallationId": 9, "deviceMetaDataDTO": {}})"), std::nullopt);
    EXPECT_EQ(fakes_.service.urls.size(), 1U);
}

TEST_F(ExtractDevice, NoMetadataOrInstallationIdGivesNone) {
    EXPECT_EQ(device("null"), std::nullopt);
    EXPECT_EQ(device("{}"), std::nullopt);
    EXPECT_EQ(device(R"({"deviceApplicationInstallationId": 0})"), std::nullopt);
    // Without a usable installation id, zero included, no cache entry is made.
    EXPECT_TRUE(cache_.empty());
    EXPECT_TRUE(fakes_.service.urls.empty());
}

TEST(LoadZones, SlotsByZoneNumber) {
    Fakes fakes;
    Args args;
    args.directory = "export";
    // Zone n goes to slot n - 1, and the last entry for a zone wins: zone 2 comes twice, so
    // zones[1] ends with 62 and 121 instead of 61.5 and 120. Entries numbered 0 or 9, or without a
    // number, fit no slot and are skipped without an error. Zone 5 is filled despite its 0
    // seconds.
    fakes.service.answers[service::url_zones("5")] =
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
    ASSERT_EQ(fakes.files.written.size(), 1U);
    EXPECT_EQ(fakes.files.written[0].filename, "export/activity_5_zones.json");
}

TEST(LoadZones, EmptyListGivesEmptySlots) {
    for (const std::string empty : {"[]", "null"}) {
        Fakes fakes;
        fakes.service.answers[service::url_zones("5")] = empty;
        const csv::HrZones zones = load_zones("5", 0, Args{}, fakes.caller(), fakes.writer());
        EXPECT_EQ(zones, csv::HR_ZONES_EMPTY) << empty;
        // The answer is saved even when it holds no zones.
        EXPECT_EQ(fakes.files.written.size(), 1U);
    }
}

TEST(LoadZones, ZoneWithoutItsValuesIsAFailure) {
    Fakes fakes;
    // An entry without a zone number is skipped, but one with a number in range must have both
    // values. This one lacks zoneLowBoundary.
    fakes.service.answers[service::url_zones("5")] = R"([{"zoneNumber": 1, "secsInZone": 3}])";
    EXPECT_THROW(load_zones("5", 0, Args{}, fakes.caller(), fakes.writer()), Failure);
}

TEST(LoadZones, AllFiveSlotsAndTheFileWithItsTime) {
    Fakes fakes;
    Args args;
    args.directory = "export";
    const std::string list =
        R"([{"zoneNumber": 1, "secsInZone": 10, "zoneLowBoundary": 100},
            {"zoneNumber": 2, "secsInZone": 20, "zoneLowBoundary": 120},
            {"zoneNumber": 3, "secsInZone": 30.5, "zoneLowBoundary": 140},
            {"zoneNumber": 4, "secsInZone": 40, "zoneLowBoundary": 160},
            {"zoneNumber": 5, "secsInZone": 50, "zoneLowBoundary": 180}])";
    fakes.service.answers[service::url_zones("5")] = list;
    const csv::HrZones zones = load_zones("5", 1591074309, args, fakes.caller(), fakes.writer());
    for (std::size_t i = 0; i < zones.size(); ++i) {
        ASSERT_TRUE(zones[i]) << i;
        // The boundaries rise by 20 from 100, so slot 2 must hold 100 + 20 * 2 = 140, and an entry
        // in the wrong slot would show.
        EXPECT_EQ(zones[i]->zoneLowBoundary, 100 + 20 * static_cast<int>(i)) << i;
    }
    EXPECT_EQ(zones[2]->secsInZone, 30.5);
    // Compares the whole record: the text must be saved once, exactly as received, in text mode
    // and with the given time.
    EXPECT_EQ(
        fakes.files.written,
        (std::vector<WrittenFile>{{"export/activity_5_zones.json", list, util::Mode::text, 1591074309}}));
    EXPECT_EQ(fakes.service.urls, std::vector<std::string>{service::url_zones("5")});
}

TEST(LoadZones, AFailedRequestPassesOnAndWritesNothing) {
    Fakes fakes;
    fakes.service.errors[service::url_zones("5")] = 500;
    // Zones have no fallback for a failed request, unlike gear and samples.
    EXPECT_THROW(load_zones("5", 0, Args{}, fakes.caller(), fakes.writer()), service::HttpError);
    EXPECT_TRUE(fakes.files.written.empty());
}

TEST_F(ExtractDevice, TheDeviceFileIsTextWithTheFileTime) {
    const std::string info = R"({"productDisplayName": "Edge 840", "versionString": "25.10", "unitId": 1})";
    fakes_.service.answers[service::url_device("77")] = info;
    EXPECT_EQ(device(R"({"deviceApplicationInstallationId": 77, "deviceMetaDataDTO": {"deviceId": "4062"}})"),
              "Edge 840 25.10");
    EXPECT_EQ(fakes_.files.written,
              (std::vector<WrittenFile>{{"export/device_77.json", info, util::Mode::text, 1591074309}}));
}

TEST_F(ExtractDevice, AFailedRequestPassesOnAndTheIdStaysNone) {
    fakes_.service.errors[service::url_device("6")] = 404;
    EXPECT_THROW(device(R"({"deviceApplicationInstallationId": 6})"), service::HttpError);
    EXPECT_TRUE(fakes_.files.written.empty());
    // The id is remembered as having no device although the first call threw, so this call returns
    // without asking again. The one recorded URL is the failed request.
    EXPECT_EQ(device(R"({"deviceApplicationInstallationId": 6})"), std::nullopt);
    EXPECT_EQ(fakes_.service.urls.size(), 1U);
}

TEST_F(ExtractDevice, ADisplayNameWithoutVersionIsAFailure) {
    fakes_.service.answers[service::url_device("5")] = R"({"productDisplayName": "Venu 3"})";
    // A name without a version is an error, whereas a version without a name, as in
    // IncompleteInfoStaysNoneForTheRun, just gives none.
    EXPECT_THROW(device(R"({"deviceApplicationInstallationId": 5})"), Failure);
}

TEST(LoadGear, TheFirstEntrysNameElseItsMakeAndModel) {
    struct Case {
        const char* name;
        std::string list;
        std::optional<std::string> gear;
    };
    // The first entry decides alone: an empty displayName falls back to customMakeModel, and a
    // first entry with neither gives none even when the second has a name.
    const std::vector<Case> cases = {
        {"display name", R"([{"displayName": "Pegasus 41", "customMakeModel": "Nike Pegasus 41"}])",
         "Pegasus 41"},
        {"make and model", R"([{"displayName": "", "customMakeModel": "Nike Pegasus 41"}])",
         "Nike Pegasus 41"},
        {"neither", R"([{"displayName": null, "gearTypeName": "Shoes"}])", std::nullopt},
        {"later entries unread", R"([{"gearPk": 1}, {"displayName": "Gravel bike"}])", std::nullopt},
        {"no gear", "[]", std::nullopt},
    };
    for (const Case& c : cases) {
        for (const int verbosity : {0, 1}) {
            // New fakes for each round, so that the request and file lists hold just this call.
            Fakes fakes;
            fakes.service.answers[service::url_gear("5")] = c.list;
            Args args;
            args.directory = "export";
            args.verbosity = verbosity;
            EXPECT_EQ(load_gear("5", args, fakes.caller(), fakes.writer()), c.gear) << c.name;
            EXPECT_EQ(fakes.service.urls, std::vector<std::string>{service::url_gear("5")}) << c.name;
            // Saved only above verbosity 0, never an empty list, and never with a time.
            std::vector<WrittenFile> files;
            if (verbosity > 0 && c.list != "[]")
                files.push_back({"export/activity_5-gear.json", c.list, util::Mode::text, 0});
            EXPECT_EQ(fakes.files.written, files) << c.name << " at verbosity " << verbosity;
        }
    }
}

TEST(LoadGear, AnHttpErrorGivesNoneAndNoFile) {
    Fakes fakes;
    fakes.service.errors[service::url_gear("5")] = 500;
    Args args;
    // High enough for gear to be saved, so the missing file is due to the error and not to the
    // verbosity.
    args.verbosity = 1;
    EXPECT_EQ(load_gear("5", args, fakes.caller(), fakes.writer()), std::nullopt);
    EXPECT_TRUE(fakes.files.written.empty());
}

TEST(LoadGear, OtherFailuresPassOn) {
    Fakes fakes;  // a request it does not know is a Failure but no HTTP error
    EXPECT_THROW(load_gear("5", Args{}, fakes.caller(), fakes.writer()), Failure);
    // This answer arrives but does not parse, which is no HTTP error either.
    fakes.service.answers[service::url_gear("6")] = "not json";
    EXPECT_THROW(load_gear("6", Args{}, fakes.caller(), fakes.writer()), Failure);
}

TEST(LoadSamples, SavedWithTheFileTimeAndParsed) {
    Fakes fakes;
    const std::string samples = R"({"activityId": 5, "metricsCount": 3075, "metricDescriptors": []})";
    fakes.service.answers[service::url_samples("5")] = samples;
    Args args;
    args.directory = "export";
    // The id is passed as a JSON number and appears as a plain 5 in the URL and the file name.
    const std::optional<Json> document =
        load_samples(Json(5), 1591074309, args, fakes.caller(), fakes.writer());
    ASSERT_TRUE(document);
    EXPECT_EQ((*document)["metricsCount"], 3075);
    EXPECT_EQ(fakes.files.written, (std::vector<WrittenFile>{{"export/activity_5_samples.json", samples,
                                                              util::Mode::text, 1591074309}}));
}

TEST(LoadSamples, AnHttpErrorGivesNoneAndNoFile) {
    Fakes fakes;
    fakes.service.errors[service::url_samples("5")] = 404;
    // The HTTP error is turned into an empty result, where load_zones would let it through. The
    // request is recorded all the same.
    EXPECT_EQ(load_samples(Json(5), 0, Args{}, fakes.caller(), fakes.writer()), std::nullopt);
    EXPECT_EQ(fakes.service.urls, std::vector<std::string>{service::url_samples("5")});
    EXPECT_TRUE(fakes.files.written.empty());
}

TEST(LoadSamples, OtherFailuresPassOn) {
    Fakes fakes;
    // The fake has no answer for this URL, which is a Failure without an HTTP status, so it is not
    // swallowed.
    EXPECT_THROW(load_samples(Json(5), 0, Args{}, fakes.caller(), fakes.writer()), Failure);
    EXPECT_TRUE(fakes.files.written.empty());
}

}  // namespace
}  // namespace kestrix::exporter
