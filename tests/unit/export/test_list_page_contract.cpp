// The activity list keeps only the summary members in READ_MEMBERS, dropping
// the rest while the page is parsed. Whatever the export makes of a listed
// summary (console lines, requests, files, CSV row) must be what it makes of
// the summary the service sent, and every kept member must matter somewhere.

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <functional>
#include <ostream>
#include <sstream>
#include <string>
#include <vector>

#include <unistd.h>

#include "../fakes.hpp"
#include "../fit/fit_samples.hpp"
#include "../temp_folder.hpp"
#include "catalogue/activity_list.hpp"
#include "csv/csv_filter.hpp"
#include "csv/csv_output.hpp"
#include "csv/csv_record.hpp"
#include "csv/properties.hpp"
#include "csv/summary_as_details.hpp"
#include "export/activity_item.hpp"
#include "service/http/endpoints.hpp"

namespace kestrix::exporter {
namespace {

namespace fs = std::filesystem;
using fakes::FakeFiles;
using fakes::FakeService;
using fakes::WrittenFile;

// A summary as the service lists it, with the members that a walk lacks
// (cadences of a ride, strokes, VO2max) added so that every member the
// program reads has a value, elevationCorrected included.
const char* const FULL_SUMMARY = R"({"activityId": 21345678901, "activityName": "Evening walk",
    "description": "Felt great.", "startTimeLocal": "2026-06-11 09:30:00", "startTimeGMT": "2026-06-11 07:30:00",
    "activityType": {"typeId": 9, "typeKey": "walking", "parentTypeId": 17, "isHidden": false,
                     "restricted": false, "trimmable": true},
    "eventType": {"typeId": 9, "typeKey": "uncategorized", "sortOrder": 10}, "comments": null, "parentId": null,
    "distance": 1659.7099609375, "duration": 1501.333984375, "elapsedDuration": 1538.833984375,
    "movingDuration": 1405.54296875, "elevationGain": 66.09550476074219, "elevationLoss": 66.09550476074219,
    "averageSpeed": 1.1054902076721191, "maxSpeed": 1.8405663967132568, "startLatitude": 52.51468794037955,
    "startLongitude": 13.37086507557613, "hasPolyline": true, "hasImages": false, "ownerId": 81234567,
    "ownerDisplayName": "ann.example", "ownerFullName": "Ann Example", "calories": 202.0, "bmrCalories": 30.0,
    "averageHR": 123.0, "maxHR": 137.0, "averageRunningCadenceInStepsPerMinute": 157.49993896484375,
    "maxRunningCadenceInStepsPerMinute": 171.0, "steps": 3941, "userRoles": ["SCOPE_CONNECT_READ"],
    "privacy": {"typeId": 2, "typeKey": "private"}, "userPro": false, "hasVideo": false, "timeZoneId": 124,
    "beginTimestamp": 1781163000000, "sportTypeId": 1, "aerobicTrainingEffect": 3.0,
    "anaerobicTrainingEffect": 2.0, "deviceId": 3852828259, "minElevation": 48.12330627441406,
    "maxElevation": 73.12330627441406, "summarizedDiveInfo": {"summarizedDiveGases": []},
    "maxVerticalSpeed": 0.6000003814697266, "manufacturer": "GARMIN", "locationName": "Berlin", "lapCount": 1,
    "endLatitude": 52.514810940379554, "endLongitude": 13.370544075576131, "waterEstimated": 250.0,
    "splitSummaries": [{"noOfSplits": 1, "duration": 1501.333984375, "splitType": "INTERVAL_ACTIVE"}],
    "endTimeGMT": "2026-06-11 07:55:01", "elevationCorrected": true, "pr": false, "favorite": false,
    "vO2MaxValue": 41.0, "averageBikingCadenceInRevPerMinute": 82.0, "maxBikingCadenceInRevPerMinute": 104.0,
    "strokes": 312, "hrTimeInZone_1": 297.822, "hrTimeInZone_2": 183.591})";

// The details hold no positions, so the coordinate columns show the summary's.
const char* const DETAILS = R"({"activityId": 21345678901, "activityName": "Evening walk",
    "activityTypeDTO": {"typeId": 9, "typeKey": "walking", "parentTypeId": 17},
    "eventType": {"typeId": 9, "typeKey": "uncategorized"},
    "summaryDTO": {"startTimeLocal": "2026-06-11T09:30:00.0", "startTimeGMT": "2026-06-11T07:30:00.0",
                   "elapsedDuration": 1538.833984375, "movingDuration": 1405.54296875,
                   "averageSpeed": 1.1054902076721191, "averageMovingSpeed": 1.18, "maxSpeed": 1.84,
                   "elevationGain": 66.1, "elevationLoss": 66.1, "minElevation": 48.1, "maxElevation": 73.1,
                   "maxHR": 137.0, "averageHR": 123.0, "calories": 202.0, "trainingEffect": 3.0,
                   "anaerobicTrainingEffect": 2.0, "averageRunCadence": 157.5, "maxRunCadence": 171.0,
                   "strideLength": 0.42, "averageTemperature": 24.0, "minTemperature": 21.0,
                   "maxTemperature": 27.0},
    "locationName": "Berlin", "accessControlRuleDTO": {"typeId": 2, "typeKey": "private"},
    "timeZoneUnitDTO": {"unitId": 124, "timeZone": "Europe/Berlin"},
    "metadataDTO": {"deviceApplicationInstallationId": 3852828259,
                    "deviceMetaDataDTO": {"deviceId": "3852828259"}, "fileFormat": {"formatKey": "fit"}}})";

const std::string ID = "21345678901";

// What the export of one activity shows and leaves behind.
struct Outcome {
    std::string console;
    std::vector<std::string> urls;
    std::vector<WrittenFile> files;
    std::string csv;
    std::string failure;
    bool operator==(const Outcome&) const = default;
};

std::ostream& operator<<(std::ostream& out, const Outcome& outcome) {
    out << "console: " << outcome.console << "\nrequests:";
    for (const auto& url : outcome.urls) out << " " << url;
    out << "\nfiles:";
    for (const auto& file : outcome.files) out << "\n  " << file;
    return out << "\ncsv: " << outcome.csv << "failure: " << outcome.failure;
}

std::string read_text(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream content;
    content << in.rdbuf();
    return content.str();
}

class ListPageContract : public testing::Test {
protected:
    void SetUp() override {
        std::ofstream every(dir_ / "every_column.properties", std::ios::binary);
        for (const std::string_view key : csv::COLUMN_KEYS) every << key << "=" << key << "\n";
    }

    Args args(const fs::path& template_path) const {
        Args args;
        args.directory = (dir_ / "export").string();
        args.subdir = "{YYYY}/{MM}";
        args.originaltime = true;
        args.desc = 20;
        args.fileprefix = 1;
        args.template_ = template_path.string();
        if (adjust_) adjust_(args);
        return args;
    }

    // The summary as the activity list gives it, from a page of just this one.
    Json listed(const Json& summary, service::Route route = service::Route::password) const {
        FakeService service;
        service.answers[service::url_list(0, 1, std::nullopt, std::nullopt, route)] =
            "[" + summary.dump() + "]";
        FakeFiles files;
        Args list_args = args("");
        list_args.key_route = route == service::Route::key;
        testing::internal::CaptureStdout();
        auto [page, returned] =
            catalogue::fetch_activity_chunk(list_args, 1, 0, service.caller(), files.writer());
        testing::internal::GetCapturedStdout();
        EXPECT_EQ(returned, 1);
        return page.at(0);
    }

    // Exports the activity of this summary into a new export directory.
    Outcome exported(const Json& summary, const fs::path& template_path,
                     service::Route route = service::Route::password) const {
        fs::remove_all(dir_ / "export");
        fs::create_directories(dir_ / "export");
        const fs::path csv_path = dir_ / "activities.csv";
        fs::remove(csv_path);

        FakeService service;
        service.answers = {
            {service::url_activity(ID, route), DETAILS},
            {service::url_device("3852828259"),
             R"({"productDisplayName": "Venu 3", "versionString": "13.12"})"},
            {service::url_samples(ID, route), R"({"activityId": 21345678901, "metricsCount": 1539})"},
            {service::url_gear(ID, route),
             R"([{"displayName": "Pegasus 41", "customMakeModel": "Nike Pegasus 41"}])"},
            {service::url_zones(ID), R"([{"zoneNumber": 1, "secsInZone": 297.822, "zoneLowBoundary": 96}])"},
            {service::url_gpx(ID), "<gpx/>"},
            // The key route makes the GPX from the original FIT file.
            {service::url_original(ID, service::Route::key), testing_support::sample_run()},
        };
        FakeFiles files;
        const Io io{service.caller(), service.caller(), files.writer()};
        const csv::Properties activity_type_name =
            csv::load_properties("activity_type_walking=Walking\nactivity_type_any=All activities\n");
        const csv::Properties event_type_name = csv::load_properties("uncategorized=Uncategorized\n");
        DeviceCache device_dict;

        Outcome outcome;
        csv::CsvOutput csv_file = csv::CsvOutput::append_to(csv_path.string());
        csv::CsvFilter csv_filter(csv_file, template_path.string());
        store::RunRecord record(args(template_path).directory, {}, csv_file.fd());
        testing::internal::CaptureStdout();
        try {
            Args run_args = args(template_path);
            run_args.key_route = route == service::Route::key;
            process_activity_item(
                {0, catalogue::Action::download, summary}, 1,
                {run_args, io, activity_type_name, event_type_name, device_dict, csv_filter, record});
        } catch (const std::exception& failure) {
            outcome.failure = failure.what();
        }
        outcome.console = testing::internal::GetCapturedStdout();
        csv_file.close();
        outcome.urls = service.urls;
        outcome.files = files.written;
        outcome.csv = read_text(csv_path);
        return outcome;
    }

    fs::path default_template() const { return KESTRIX_DEFAULT_TEMPLATE; }
    fs::path every_column_template() const { return dir_ / "every_column.properties"; }

    std::function<void(Args&)> adjust_;  // changes the options of the next exports
    const testing_support::TempFolder temp_{"contract"};
    const fs::path dir_ = temp_.path();
};

TEST_F(ListPageContract, AListedSummaryExportsLikeTheFullOne) {
    const Json full = Json::parse(FULL_SUMMARY);
    const Json kept = listed(full);
    EXPECT_LT(kept.size(), full.size());
    for (const fs::path& template_path : {default_template(), every_column_template()}) {
        const Outcome expected = exported(full, template_path);
        ASSERT_EQ(expected.failure, "");
        ASSERT_NE(expected.csv, "");
        const Outcome outcome = exported(kept, template_path);
        EXPECT_EQ(outcome.csv, expected.csv) << template_path;
        EXPECT_EQ(outcome.files, expected.files) << template_path;
        EXPECT_EQ(outcome.urls, expected.urls) << template_path;
        EXPECT_EQ(outcome.console, expected.console) << template_path;
        EXPECT_EQ(outcome.failure, "") << template_path;
    }
}

TEST_F(ListPageContract, EveryKeptMemberChangesTheExport) {
    const Json full = Json::parse(FULL_SUMMARY);
    const Outcome expected = exported(full, every_column_template());
    ASSERT_EQ(expected.failure, "");
    for (const auto key : catalogue::READ_MEMBERS) {
        Json without = full;
        ASSERT_EQ(without.erase(std::string(key)), 1U) << key << " is missing from the summary";
        EXPECT_NE(exported(without, every_column_template()), expected) << key << " is read nowhere";
    }
    // The members kept inside the two type objects.
    for (const auto& [object, key] : {std::pair{"activityType", "typeId"},
                                      {"activityType", "typeKey"},
                                      {"activityType", "parentTypeId"},
                                      {"eventType", "typeKey"}}) {
        Json without = full;
        ASSERT_EQ(without[object].erase(key), 1U);
        EXPECT_NE(exported(without, every_column_template()), expected) << object << "." << key;
    }
}

TEST_F(ListPageContract, TheZoneSecondsAreKeptAndReadOnTheKeyRoute) {
    Json full = Json::parse(FULL_SUMMARY);
    for (const auto key : catalogue::KEY_ROUTE_READ_MEMBERS) full[std::string(key)] = 60.5;
    const Json kept = listed(full, service::Route::key);
    const Outcome expected = exported(full, every_column_template(), service::Route::key);
    ASSERT_EQ(expected.failure, "");
    EXPECT_EQ(exported(kept, every_column_template(), service::Route::key), expected);
    for (const auto key : catalogue::KEY_ROUTE_READ_MEMBERS) {
        Json without = full;
        without.erase(std::string(key));
        EXPECT_NE(exported(without, every_column_template(), service::Route::key), expected) << key;
    }
}

// The members that stand in for the details on the key route are kept there,
// and only there: the password route reads the details instead.
TEST_F(ListPageContract, TheDetailsStandInMembersAreKeptOnTheKeyRouteOnly) {
    const Json full = Json::parse(FULL_SUMMARY);
    const Json on_key_route = listed(full, service::Route::key);
    const Json on_password_route = listed(full);
    for (const csv::SummarySource& source : csv::SUMMARY_SOURCES) {
        const std::string key(source.summary_member);
        ASSERT_TRUE(full.contains(key)) << key;
        EXPECT_EQ(on_key_route.at(key), full.at(key)) << key;
        const bool read_anyway = std::find(catalogue::READ_MEMBERS.begin(), catalogue::READ_MEMBERS.end(),
                                           key) != catalogue::READ_MEMBERS.end();
        EXPECT_EQ(on_password_route.contains(key), read_anyway) << key;
    }
    EXPECT_EQ(exported(on_key_route, default_template(), service::Route::key),
              exported(full, default_template(), service::Route::key));
}

// The key route asks for the details only where the run cannot do without
// them; its console lines stay those of an export with the details.
TEST_F(ListPageContract, TheKeyRouteAsksForTheDetailsOnlyForJsonMultisportAndWithDetails) {
    const Json full = Json::parse(FULL_SUMMARY);
    Json multisport = full;
    multisport["activityType"]["typeKey"] = "multi_sport";
    Json part = full;
    part["parentId"] = 21345678900;
    const struct {
        const char* what;
        const Json& summary;
        service::Route route;
        std::function<void(Args&)> adjust;
        bool details;
    } cases[] = {
        {"the key route", full, service::Route::key, {}, false},
        {"the key route making TCX", full, service::Route::key, [](Args& a) { a.format = "tcx"; }, false},
        {"the key route with the original", full, service::Route::key, [](Args& a) { a.format = "original"; },
         false},
        {"JSON", full, service::Route::key, [](Args& a) { a.format = "json"; }, true},
        {"--with-details", full, service::Route::key, [](Args& a) { a.with_details = true; }, true},
        {"a multisport activity", multisport, service::Route::key, {}, true},
        {"a multisport part", part, service::Route::key, {}, true},
        {"the password route", full, service::Route::password, {}, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        adjust_ = c.adjust;
        const Outcome outcome = exported(c.summary, default_template(), c.route);
        ASSERT_EQ(outcome.failure, "");
        const bool asked = std::find(outcome.urls.begin(), outcome.urls.end(),
                                     service::url_activity(ID, c.route)) != outcome.urls.end();
        EXPECT_EQ(asked, c.details);
        EXPECT_NE(outcome.csv, "");
        adjust_ = [&c](Args& a) {
            if (c.adjust) c.adjust(a);
            a.with_details = true;
        };
        const Outcome with_details = exported(c.summary, default_template(), c.route);
        EXPECT_EQ(outcome.console, with_details.console);
    }
    // The JSON data file is the details as received.
    adjust_ = [](Args& a) { a.format = "json"; };
    const Outcome json = exported(full, default_template(), service::Route::key);
    const bool details_file = std::any_of(json.files.begin(), json.files.end(), [](const WrittenFile& file) {
        return file.filename.ends_with(".json") && file.content == DETAILS;
    });
    EXPECT_TRUE(details_file);
}

}  // namespace
}  // namespace kestrix::exporter
