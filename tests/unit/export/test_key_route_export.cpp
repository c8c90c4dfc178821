#include <gtest/gtest.h>

#include <unistd.h>
#include <filesystem>
#include <string>

#include "../csv/log_capture.hpp"
#include "../fakes.hpp"
#include "../fit/fit_samples.hpp"
#include "../fit/legacy_header.hpp"
#include "../temp_folder.hpp"
#include "data_file_run.hpp"
#include "export/data_file.hpp"
#include "export/summary_zones.hpp"
#include "service/http/endpoints.hpp"
#include "util/errors.hpp"
#include "zip_bytes.hpp"

namespace kestrix::exporter {
namespace {

namespace fs = std::filesystem;
using fakes::FakeFiles;
using fakes::FakeService;

TEST(ZonesFromSummary, SecondsOfThePresentZonesWithoutBoundaries) {
    const Json summary = Json::parse(R"({"hrTimeInZone_1": 12.5, "hrTimeInZone_2": 0.0,
                                         "hrTimeInZone_3": 300, "hrTimeInZone_5": null})");
    const csv::HrZones zones = zones_from_summary(summary);
    ASSERT_TRUE(zones[0]);
    EXPECT_EQ(zones[0]->secsInZone, Json(12.5));
    EXPECT_TRUE(zones[0]->zoneLowBoundary.is_null());
    EXPECT_FALSE(zones[1]);  // an empty value counts as absent
    ASSERT_TRUE(zones[2]);
    EXPECT_EQ(zones[2]->secsInZone, Json(300));
    EXPECT_FALSE(zones[3]);
    EXPECT_FALSE(zones[4]);
    EXPECT_EQ(zones_from_summary(Json::object()), csv::HR_ZONES_EMPTY);
}

// The header of a FIT file: its size, versions, data size and ".FIT".
const std::string BARE_FIT("\x0e\x20\x54\x08\x00\x00\x00\x00.FIT\x00\x00", 14);

class KeyRouteOriginal : public testing::Test {
protected:
    void SetUp() override {
        args_.directory = dir_.string();
        args_.format = "original";
    }

    bool exported(FakeService& service, FakeFiles& files, service::Route route) {
        testing::internal::CaptureStdout();
        try {
            const bool written = export_data_file_of(service, files, route, Json());
            testing::internal::GetCapturedStdout();
            return written;
        } catch (...) {
            testing::internal::GetCapturedStdout();
            throw;
        }
    }

    // Exports activity 42 named "_Run" from `summary` on `route`.
    bool export_data_file_of(FakeService& service, FakeFiles& files, service::Route route,
                             const Json& summary, const util::PieceWriter& pieces = util::write_in_pieces) {
        args_.key_route = route == service::Route::key;
        const exporter::Io io{service.caller(), service.caller(), files.writer(), pieces};
        testing_support::DataFileRun run;
        const std::string id = "42";
        const std::string details = "{}";
        const std::string desc = "_Run";
        const std::string date_time = "2026-06-11 09:30:00";
        return export_data_file(run.context(args_, io, record_), {id, details, summary, 0, desc, date_time});
    }

    const testing_support::TempFolder temp_{"key-original"};
    const fs::path dir_ = temp_.path();
    Args args_;
    store::RunRecord record_{dir_.string(), {}, -1};
};

TEST_F(KeyRouteOriginal, ABareFitIsSavedAsTheFitFileWithPrefixAndSuffix) {
    args_.fileprefix = 1;
    args_.unzip = true;
    FakeService service;
    service.answers[service::url_original("42", service::Route::key)] = BARE_FIT;
    FakeFiles files;
    EXPECT_TRUE(exported(service, files, service::Route::key));
    ASSERT_EQ(files.names().size(), 1U);
    EXPECT_EQ(files.names()[0], (dir_ / "20260611-093000-activity_42_Run.fit").string());
    EXPECT_EQ(files.written[0].mode, util::Mode::binary);
}

TEST_F(KeyRouteOriginal, AZipStaysAZipAndThePasswordRouteNeverRenames) {
    FakeService service;
    service.answers[service::url_original("42", service::Route::key)] = "PK\x03\x04rest";
    FakeFiles files;
    EXPECT_TRUE(exported(service, files, service::Route::key));
    EXPECT_EQ(files.names(), std::vector<std::string>{(dir_ / "activity_42_Run.zip").string()});

    service.answers[service::url_original("42")] = BARE_FIT;
    FakeFiles password_files;
    EXPECT_TRUE(exported(service, password_files, service::Route::password));
    EXPECT_EQ(password_files.names(), std::vector<std::string>{(dir_ / "activity_42_Run.zip").string()});
}

// What an original answer becomes on each route: a FIT file (with either
// header) is the key route's ".fit", while an archive stays one, the archive
// without members too, however it is unpacked later.
TEST_F(KeyRouteOriginal, OnlyAFitFileWithEitherHeaderIsSavedAsTheFitFile) {
    const struct {
        const char* what;
        std::string answer;
        const char* key_extension;
    } cases[] = {
        {"a FIT file with a 14-byte header", testing_support::sample_run(), ".fit"},
        {"a FIT file with a 12-byte header",
         testing_support::with_12_byte_header(testing_support::sample_run()), ".fit"},
        {"an archive with a member", testing_support::zip_bytes({{"42_ACTIVITY.fit", BARE_FIT}}), ".zip"},
        {"an archive without members", testing_support::EMPTY_ZIP, ".zip"},
    };
    for (const auto& c : cases) {
        for (const service::Route route : {service::Route::key, service::Route::password}) {
            const bool key = route == service::Route::key;
            SCOPED_TRACE(std::string(c.what) + (key ? " on the key route" : " on the password route"));
            FakeService service;
            service.answers[service::url_original("42", route)] = c.answer;
            FakeFiles files;
            EXPECT_TRUE(exported(service, files, route));
            const std::string name = std::string("activity_42_Run") + (key ? c.key_extension : ".zip");
            EXPECT_EQ(files.names(), std::vector<std::string>{(dir_ / name).string()});
            ASSERT_EQ(files.written.size(), 1U);
            EXPECT_EQ(files.written[0].content, c.answer);
            EXPECT_EQ(files.written[0].mode, util::Mode::binary);
        }
    }
}

TEST_F(KeyRouteOriginal, A403IsAnEmptyFileWithAWarningOnTheKeyRouteOnly) {
    FakeService service;
    service.errors[service::url_original("42", service::Route::key)] = 403;
    service.errors[service::url_original("42")] = 403;
    FakeFiles files;
    const csv::testing_log::LogCapture log;
    EXPECT_TRUE(exported(service, files, service::Route::key));
    ASSERT_EQ(files.written.size(), 1U);
    EXPECT_EQ(files.written[0].content, "");
    EXPECT_NE(log.lines().find("The original file of activity 42 was refused (HTTP 403)"), std::string::npos)
        << log.lines();

    FakeFiles password_files;
    EXPECT_THROW(exported(service, password_files, service::Route::password), GarminException);
    EXPECT_TRUE(password_files.written.empty());
}

TEST_F(KeyRouteOriginal, GpxAndTcxAreMadeFromTheOriginalWhichIsNotKept) {
    const Json summary = Json::parse(R"({"activityName": "Run", "startTimeGMT": "2026-06-11 09:30:00",
        "activityType": {"typeKey": "running", "parentTypeId": 17}})");
    for (const std::string format : {"gpx", "tcx"}) {
        args_.format = format;
        FakeService service;
        service.answers[service::url_original("42", service::Route::key)] = testing_support::sample_run();
        FakeFiles files;
        testing::internal::CaptureStdout();
        EXPECT_TRUE(export_data_file_of(service, files, service::Route::key, summary, files.pieces()));
        testing::internal::GetCapturedStdout();
        EXPECT_EQ(service.urls, std::vector<std::string>{service::url_original("42", service::Route::key)})
            << format;
        ASSERT_EQ(files.names(), std::vector<std::string>{(dir_ / ("activity_42_Run." + format)).string()});
        EXPECT_NE(files.written[0].content.find(format == "gpx" ? "<name>Run</name>" : "Sport=\"Running\""),
                  std::string::npos);
        EXPECT_GE(files.pieces_written, 1U);  // made in pieces, not handed over whole
        // The password route still asks the service for the file.
        FakeService password_service;
        password_service.answers[format == "gpx" ? service::url_gpx("42") : service::url_tcx("42")] = "<x/>";
        FakeFiles password_files;
        EXPECT_TRUE(exported(password_service, password_files, service::Route::password));
        EXPECT_EQ(password_files.written.at(0).content, "<x/>");
    }
}

}  // namespace
}  // namespace kestrix::exporter
