// One activity's processing: which items make requests, which requests the
// route and the template's columns ask for, and that a CSV row and the
// record's commit follow only a new data file.

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "../csv/log_capture.hpp"
#include "../fakes.hpp"
#include "../fit/fit_samples.hpp"
#include "../temp_folder.hpp"
#include "csv/csv_filter.hpp"
#include "csv/csv_output.hpp"
#include "csv/properties.hpp"
#include "export/activity_item.hpp"
#include "service/http/endpoints.hpp"
#include "util/errors.hpp"
#include "zip_bytes.hpp"

namespace kestrix::exporter {
namespace {

namespace fs = std::filesystem;
using fakes::FakeFiles;
using fakes::FakeService;
using service::Route;

const char* const SUMMARY = R"({"activityId": 42, "activityName": "Morning run",
    "startTimeLocal": "2026-06-11 09:30:00", "startTimeGMT": "2026-06-11 07:30:00",
    "distance": 5012.5, "duration": 1800.4, "hrTimeInZone_1": 61.0,
    "activityType": {"typeId": 1, "typeKey": "running", "parentTypeId": 17},
    "eventType": {"typeKey": "uncategorized"}})";

const char* const DETAILS = R"({"activityId": 42, "summaryDTO": {"elapsedDuration": 1900.6},
    "accessControlRuleDTO": {"typeId": 2, "typeKey": "private"}, "locationName": "Berlin",
    "timeZoneUnitDTO": {"unitId": 124, "timeZone": "Europe/Berlin"},
    "activityTypeDTO": {"typeId": 1, "typeKey": "running", "parentTypeId": 17},
    "eventType": {"typeKey": "uncategorized"},
    "metadataDTO": {"deviceApplicationInstallationId": 777, "deviceMetaDataDTO": {"deviceId": "777"}}})";

// The columns whose lookups cost a request of their own.
const std::string LOOKUP_COLUMNS = "sampleCount=Samples\ngear=Gear\nhrZone1Seconds=Zone 1\n";

// What processing one item did.
struct Processed {
    ItemOutcome outcome = ItemOutcome::skipped;
    std::string console;
    std::vector<std::string> urls;
    std::vector<std::string> files;  // names without the folder
    std::vector<std::int64_t> file_times;
    std::string rows;        // what the CSV file gained
    std::string journal;     // the lines appended to the journal
    bool committed = false;  // the id is in the record
    std::string failure;     // what() of a failure that passed on
};

class ActivityItem : public testing::Test {
protected:
    void SetUp() override {
        fs::create_directories(export_dir());
        args_.directory = export_dir().string();
        args_.template_ = (dir_ / "columns.properties").string();
        use_columns("");
        service_.answers = {
            {service::url_activity("42"), DETAILS},
            {service::url_activity("42", Route::key), DETAILS},
            {service::url_device("777"), R"({"productDisplayName": "Venu 3", "versionString": "13.12"})"},
            {service::url_samples("42"), R"({"metricsCount": 1900})"},
            {service::url_samples("42", Route::key), R"({"metricsCount": 1900})"},
            {service::url_gear("42"), R"([{"displayName": "Pegasus"}])"},
            {service::url_zones("42"), R"([{"zoneNumber": 1, "secsInZone": 60.0, "zoneLowBoundary": 96}])"},
            {service::url_gpx("42"), "<gpx/>"},
            {service::url_original("42", Route::key), testing_support::sample_run()},
        };
    }

    fs::path export_dir() const { return dir_ / "export"; }

    // The template: "id" and `more` columns.
    void use_columns(const std::string& more) const {
        std::ofstream(dir_ / "columns.properties", std::ios::binary) << "id=Id\n" << more;
    }

    Processed processed(const Json& summary, char action = 'd', Route route = Route::password,
                        std::size_t index = 0, std::size_t count = 1) {
        const fs::path csv_path = dir_ / "activities.csv";
        fs::remove(csv_path);
        service_.urls.clear();
        FakeFiles files;
        Processed result;
        store::JournalIo journal;
        journal.left = left_;
        journal.append = [&](std::string_view line) { result.journal += line; };
        const Io io{service_.caller(), service_.caller(), files.writer()};
        args_.key_route = route == Route::key;
        const csv::Properties activity_types = csv::load_properties("activity_type_running=Running\n");
        const csv::Properties event_types = csv::load_properties("uncategorized=Uncategorized\n");
        DeviceCache devices;
        csv::CsvOutput csv_file = csv::CsvOutput::append_to(csv_path.string());
        csv::CsvFilter csv_filter(csv_file, args_.template_);
        store::RunRecord record(args_.directory, journal, csv_file.fd());
        testing::internal::CaptureStdout();
        try {
            result.outcome = process_activity_item(
                {static_cast<int>(index), static_cast<catalogue::Action>(action), summary}, count,
                {args_, io, activity_types, event_types, devices, csv_filter, record});
        } catch (const std::exception& failure) {
            result.failure = failure.what();
        }
        result.console = testing::internal::GetCapturedStdout();
        csv_file.close();
        result.urls = service_.urls;
        for (const auto& file : files.written) {
            result.files.push_back(fs::path(file.filename).filename().string());
            result.file_times.push_back(file.file_time);
        }
        std::ifstream in(csv_path, std::ios::binary);
        std::ostringstream rows;
        rows << in.rdbuf();
        result.rows = rows.str();
        result.committed = record.recorded("42");
        return result;
    }

    const testing_support::TempFolder temp_{"activity-item"};
    const fs::path dir_ = temp_.path();
    Args args_;
    FakeService service_;
    store::Journal left_;  // what an ended run left unfinished
};

TEST_F(ActivityItem, PassedOverItemsGetTheirLineAndNothingElse) {
    struct Case {
        char action;
        std::string line;
        ItemOutcome outcome;
    };
    const std::vector<Case> cases = {
        {'s', "Skipping   : Garmin Connect activity (3/7) [42]\n", ItemOutcome::skipped},
        {'e', "Excluding  : Garmin Connect activity (3/7) [42]\n", ItemOutcome::excluded},
        {'p', "Present    : Garmin Connect activity (3/7) [42]\n", ItemOutcome::present},
    };
    for (const auto& c : cases) {
        const Processed p = processed(Json::parse(SUMMARY), c.action, Route::password, 2, 7);
        EXPECT_EQ(p.failure, "") << c.action;
        EXPECT_EQ(p.outcome, c.outcome) << c.action;
        EXPECT_EQ(p.console, c.line) << c.action;
        EXPECT_TRUE(p.urls.empty()) << c.action;
        EXPECT_TRUE(p.files.empty()) << c.action;
        EXPECT_EQ(p.rows, "") << c.action;
        EXPECT_EQ(p.journal, "") << c.action;
        EXPECT_FALSE(p.committed) << c.action;
    }
}

TEST_F(ActivityItem, TheRouteAndTheColumnsDecideTheRequests) {
    struct Case {
        std::string name;
        Route route;
        std::string columns;
        std::vector<std::string> urls;
    };
    const std::vector<Case> cases = {
        {"password, plain columns",
         Route::password,
         "",
         {service::url_activity("42"), service::url_device("777"), service::url_gpx("42")}},
        {"password, every lookup",
         Route::password,
         LOOKUP_COLUMNS,
         {service::url_activity("42"), service::url_device("777"), service::url_samples("42"),
          service::url_gear("42"), service::url_zones("42"), service::url_gpx("42")}},
        // The key route asks for no details, no device and no gear (the row
        // comes from the summary), and takes the zones from the summary.
        {"key, plain columns", Route::key, "", {service::url_original("42", Route::key)}},
        {"key, every lookup",
         Route::key,
         LOOKUP_COLUMNS,
         {service::url_samples("42", Route::key), service::url_original("42", Route::key)}},
    };
    for (const auto& c : cases) {
        use_columns(c.columns);
        fs::remove_all(export_dir());
        fs::create_directories(export_dir());
        const Processed p = processed(Json::parse(SUMMARY), 'd', c.route);
        EXPECT_EQ(p.failure, "") << c.name;
        EXPECT_EQ(p.outcome, ItemOutcome::written) << c.name;
        EXPECT_EQ(p.urls, c.urls) << c.name;
    }
}

TEST_F(ActivityItem, ANewDataFileGetsItsRowAndIsCommitted) {
    use_columns(LOOKUP_COLUMNS);
    const Processed p = processed(Json::parse(SUMMARY));
    ASSERT_EQ(p.failure, "");
    EXPECT_EQ(p.outcome, ItemOutcome::written);
    EXPECT_EQ(p.console,
              "Downloading: Garmin Connect activity (1/1) [42] Morning run\n"
              "\t2026-06-11T09:30:00+02:00, 00:31:41, 5.013 km\n");
    EXPECT_EQ(p.rows, "\"42\",\"1900\",\"Pegasus\",\"60\"\r\n");
    EXPECT_NE(p.journal.find("42"), std::string::npos) << p.journal;  // begun before the file is written
    EXPECT_TRUE(p.committed);
    EXPECT_EQ(p.files.back(), "activity_42.gpx");
}

TEST_F(ActivityItem, ADataFileAlreadyThereGetsNoRequestAndNoRow) {
    std::ofstream(export_dir() / "activity_42.gpx") << "<gpx/>";
    const Processed p = processed(Json::parse(SUMMARY));
    ASSERT_EQ(p.failure, "");
    EXPECT_EQ(p.outcome, ItemOutcome::already_there);
    EXPECT_EQ(p.urls, (std::vector<std::string>{service::url_activity("42"), service::url_device("777")}));
    EXPECT_EQ(p.rows, "");
}

// A data file that a killed run wrote but did not commit is finished with the
// row the uninterrupted run writes, File Format with it; only a GPX or TCX
// made from a download keeps no trace of its original, which is asked again.
TEST_F(ActivityItem, AFileAKilledRunLeftGetsTheRowWithTheFileFormatOfItsOriginal) {
    const std::string tcx_zip = testing_support::zip_bytes({{"42_ACTIVITY.tcx", "<tcx/>"}});
    const struct {
        const char* name;
        std::string format;
        bool column;  // the template has fileFormat
        std::string left, bytes, shown;
        bool asks;  // for the original again
    } cases[] = {
        {"gpx from a download", "gpx", true, "activity_42.gpx", "<gpx/>", "fit", true},
        {"gpx, no format column", "gpx", false, "activity_42.gpx", "<gpx/>", "", false},
        {"original archive", "original", true, "activity_42.zip", tcx_zip, "tcx", false},
        {"unpacked original", "original", true, "activity_42.gpx", "<gpx/>", "gpx", false},
    };
    left_.ids = {"42"};
    for (const auto& c : cases) {
        fs::remove_all(export_dir());
        fs::create_directories(export_dir());
        std::ofstream(export_dir() / c.left, std::ios::binary) << c.bytes;
        args_.format = c.format;
        use_columns(c.column ? "fileFormat=Format\n" : "");
        const Processed p = processed(Json::parse(SUMMARY), 'd', Route::key);
        ASSERT_EQ(p.failure, "") << c.name;
        EXPECT_EQ(p.outcome, ItemOutcome::written) << c.name;
        const std::vector<std::string> asked{service::url_original("42", Route::key)};
        EXPECT_EQ(p.urls, c.asks ? asked : std::vector<std::string>{}) << c.name;
        EXPECT_EQ(p.files, std::vector<std::string>{}) << c.name;  // the file left is kept
        EXPECT_EQ(p.rows, "\"42\"" + (c.column ? ",\"" + c.shown + "\"" : "") + "\r\n") << c.name;
        EXPECT_TRUE(p.committed) << c.name;
    }
}

TEST_F(ActivityItem, AFailedDataFileLeavesNoRowAndNoCommit) {
    for (const long status : {404L, 500L}) {
        service_.errors[service::url_gpx("42")] = status;
        const csv::testing_log::LogCapture log;
        const Processed p = processed(Json::parse(SUMMARY));
        EXPECT_NE(p.failure.find("Got an HTTP error " + std::to_string(status)), std::string::npos)
            << p.failure;
        EXPECT_EQ(p.rows, "") << status;
        EXPECT_FALSE(p.committed) << status;
        EXPECT_EQ(std::count(p.files.begin(), p.files.end(), "activity_42.gpx"), 0) << status;
    }
}

TEST_F(ActivityItem, TheFileNameAndTimeFollowTheArguments) {
    struct Case {
        std::optional<long long> desc;
        bool originaltime;
        std::string file;
        std::int64_t file_time;
    };
    const std::vector<Case> cases = {
        {std::nullopt, false, "activity_42.gpx", 0},
        {7, false, "activity_42_Morning.gpx", 0},
        {std::nullopt, true, "activity_42.gpx", 1781163000},  // 2026-06-11 07:30:00 UTC
    };
    for (const auto& c : cases) {
        args_.desc = c.desc;
        args_.originaltime = c.originaltime;
        fs::remove_all(export_dir());
        fs::create_directories(export_dir());
        const Processed p = processed(Json::parse(SUMMARY));
        ASSERT_EQ(p.failure, "") << c.file;
        EXPECT_EQ(p.files.back(), c.file);
        EXPECT_EQ(p.file_times.back(), c.file_time) << c.file;
    }
}

TEST_F(ActivityItem, TheElapsedTimeComesFromTheDetailsElseFromTheSummary) {
    struct Case {
        std::string name;
        Json elapsed;  // the details' elapsedDuration, null for none
        Json summary_duration;
        Json distance;
        std::string progress;  // the second console line, or the failure
    };
    const std::vector<Case> cases = {
        {"details", 1900.6, 1800.4, 5012.5, "\t2026-06-11T09:30:00+02:00, 00:31:41, 5.013 km\n"},
        {"summary", nullptr, 1800.4, 5012.5, "\t2026-06-11T09:30:00+02:00, 00:30:00, 5.013 km\n"},
        {"whole-number distance", nullptr, 60, 5000, "\t2026-06-11T09:30:00+02:00, 00:01:00, 0.000 km\n"},
        {"neither", nullptr, "long", 5012.5, "the activity has no elapsed time or duration"},
    };
    for (const auto& c : cases) {
        Json details = Json::parse(DETAILS);
        details["summaryDTO"] = {{"movingDuration", 1700.0}};
        if (!c.elapsed.is_null()) details["summaryDTO"]["elapsedDuration"] = c.elapsed;
        service_.answers[service::url_activity("42")] = details.dump();
        Json summary = Json::parse(SUMMARY);
        summary["duration"] = c.summary_duration;
        summary["distance"] = c.distance;
        fs::remove_all(export_dir());
        fs::create_directories(export_dir());
        const csv::testing_log::LogCapture log;
        const Processed p = processed(summary);
        if (p.failure.empty()) {
            const auto second_line = p.console.find('\n') + 1;
            EXPECT_EQ(p.console.substr(second_line), c.progress) << c.name;
        } else {
            EXPECT_NE(p.failure.find(c.progress), std::string::npos) << c.name << ": " << p.failure;
            EXPECT_TRUE(p.urls.size() == 1 && p.files.empty()) << c.name;  // nothing after the details
        }
    }
}

}  // namespace
}  // namespace kestrix::exporter
