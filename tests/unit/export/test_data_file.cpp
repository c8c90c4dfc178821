// The choices of one activity's data file: which request each format makes on
// each route, which refusals stand for an empty file, which files already
// there end the work, what an answer of the wrong form leaves, and unpacking.
// Every write is recorded and made, so that what the folder holds is what a
// run would leave, whichever way the file came to be written.

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "../csv/log_capture.hpp"
#include "../fakes.hpp"
#include "../fit/fit_samples.hpp"
#include "../temp_folder.hpp"
#include "data_file_run.hpp"
#include "export/data_file.hpp"
#include "export/unzip.hpp"
#include "service/http/endpoints.hpp"
#include "util/errors.hpp"
#include "util/files.hpp"
#include "zip_bytes.hpp"

namespace kestrix::exporter {
namespace {

namespace fs = std::filesystem;
using fakes::FakeFiles;
using fakes::FakeService;
using service::Route;

constexpr std::int64_t FILE_TIME = 1781170200;
const std::string DETAILS = R"({"activityId": 42, "activityName": "Run"})";
const std::string FIT_HEADER("\x0e\x20\x54\x08\x00\x00\x00\x00.FIT\x00\x00", 14);

class DataFile : public testing::Test {
protected:
    void SetUp() override { args_.directory = dir_.string(); }

    // The record of a run that an ended one left `left` to.
    store::RunRecord& record(store::Journal left = {}) {
        store::JournalIo io{
            std::move(left), [](std::string_view, bool) {},
            [this](std::string_view line) { events_.push_back("begin " + std::string(line)); }};
        record_ = std::make_unique<store::RunRecord>(dir_.string(), std::move(io), -1);
        return *record_;
    }

    // Exports activity 42 in `format`; stdout is kept in out_.
    bool exported(const std::string& format, Route route = Route::password) {
        args_.format = format;
        if (!record_) record();
        const util::FileWriter writer = [this](const std::string& name, std::string_view content,
                                               util::Mode mode, std::int64_t time) {
            events_.push_back("write " + fs::path(name).filename().string());
            files_.writer()(name, content, mode, time);
            util::write_to_file(name, content, mode, time);
        };
        args_.key_route = route == Route::key;
        const Io io{service_.caller(), service_.caller(), writer};
        testing_support::DataFileRun run;
        const std::string id = "42";
        const std::string details = DETAILS;
        const std::string desc = "_Run";
        const std::string date_time = "2026-06-11 09:30:00";
        testing::internal::CaptureStdout();
        try {
            const bool written = export_data_file(run.context(args_, io, *record_),
                                                  {id, details, summary_, FILE_TIME, desc, date_time});
            out_ = testing::internal::GetCapturedStdout();
            return written;
        } catch (...) {
            out_ = testing::internal::GetCapturedStdout();
            throw;
        }
    }

    // The names of the files in the export folder and below, sorted.
    std::vector<std::string> folder() const {
        std::vector<std::string> names;
        for (const auto& entry : fs::recursive_directory_iterator(dir_)) {
            if (entry.is_regular_file()) names.push_back(fs::relative(entry.path(), dir_).string());
        }
        std::sort(names.begin(), names.end());
        return names;
    }

    // Empties the folder and forgets the requests, writes and journal lines
    // of the case before; the record is a new run's.
    void fresh(store::Journal left = {}) {
        for (const auto& entry : fs::directory_iterator(dir_)) fs::remove_all(entry.path());
        service_ = {};
        files_ = {};
        events_.clear();
        record(std::move(left));
    }

    std::string in_folder(const std::string& name) const { return util::read_file((dir_ / name).string()); }

    void place(const std::string& name, const std::string& content = "there") const {
        fs::create_directories((dir_ / name).parent_path());
        util::write_to_file((dir_ / name).string(), content, util::Mode::binary, 0);
    }

    const testing_support::TempFolder temp_{"data-file"};
    const fs::path dir_ = temp_.path();
    Args args_;
    FakeService service_;
    FakeFiles files_;
    std::vector<std::string> events_;  // journal lines and writes, in order
    std::unique_ptr<store::RunRecord> record_;
    std::string out_;
    Json summary_ = Json::parse(R"({"activityName": "Run", "startTimeGMT": "2026-06-11 09:30:00",
        "activityType": {"typeKey": "running", "parentTypeId": 17}})");
};

// Which request each format makes on each route, the file its answer goes to
// and how; the activity is noted in the journal before anything is written.
TEST_F(DataFile, EachFormatAsksItsOwnPlaceAndWritesItsOwnFile) {
    const struct {
        const char* format;
        Route route;
        std::vector<std::string> urls;
        std::string answer;
        const char* name;
        util::Mode mode;
    } cases[] = {
        {"gpx", Route::password, {service::url_gpx("42")}, "<gpx/>", "activity_42_Run.gpx", util::Mode::text},
        {"tcx", Route::password, {service::url_tcx("42")}, "<tcx/>", "activity_42_Run.tcx", util::Mode::text},
        {"original",
         Route::password,
         {service::url_original("42")},
         "PK\x03\x04zip",
         "activity_42_Run.zip",
         util::Mode::binary},
        {"original",
         Route::key,
         {service::url_original("42", Route::key)},
         "PK\x03\x04zip",
         "activity_42_Run.zip",
         util::Mode::binary},
        // A bare FIT file on the key route is named as its unpacked file would be.
        {"original",
         Route::key,
         {service::url_original("42", Route::key)},
         FIT_HEADER,
         "activity_42_Run.fit",
         util::Mode::binary},
        {"json", Route::password, {}, DETAILS, "activity_42_Run.json", util::Mode::text},
        {"json", Route::key, {}, DETAILS, "activity_42_Run.json", util::Mode::text},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.format) + (c.route == Route::key ? " on the key route" : ""));
        fresh();
        for (const auto& url : c.urls) service_.answers[url] = c.answer;
        EXPECT_TRUE(exported(c.format, c.route));
        EXPECT_EQ(service_.urls, c.urls);
        ASSERT_EQ(files_.written.size(), 1U);
        EXPECT_EQ(files_.written[0],
                  (fakes::WrittenFile{(dir_ / c.name).string(), c.answer, c.mode, FILE_TIME}));
        EXPECT_EQ(events_, (std::vector<std::string>{"begin 42\n", std::string("write ") + c.name}));
        EXPECT_EQ(in_folder(c.name), c.answer);
    }
}

TEST_F(DataFile, PrefixAndSubfolderPlaceTheFileAndTheSubfolderIsMade) {
    args_.fileprefix = 1;
    args_.subdir = "{YYYY}/{MM}";
    service_.answers[service::url_gpx("42")] = "<gpx/>";
    EXPECT_TRUE(exported("gpx"));
    EXPECT_EQ(folder(), std::vector<std::string>{"2026/06/20260611-093000-activity_42_Run.gpx"});
}

TEST_F(DataFile, ASubfolderThatCannotBeMadeEndsTheRunBeforeAnyRequest) {
    place("2026", "a file in the way");
    args_.subdir = "{YYYY}/{MM}";
    service_.answers[service::url_gpx("42")] = "<gpx/>";
    EXPECT_THROW(exported("gpx"), OsError);
    EXPECT_TRUE(service_.urls.empty());
    EXPECT_TRUE(events_.empty());
    EXPECT_EQ(folder(), std::vector<std::string>{"2026"});
}

// The service's known gaps are empty files that count as written; every other
// refusal ends the run naming the status, the URL and what was fetched, and
// leaves nothing written nor begun.
TEST_F(DataFile, OnlyTheKnownGapsAreEmptyFiles) {
    const std::string no_tcx =
        "info Writing empty file since Garmin did not generate a TCX file for this activity...";
    const std::string no_original = "info Writing empty file since there was no original activity data...";
    const std::string refused =
        "warning The original file of activity 42 was refused (HTTP 403); writing an "
        "empty file so that it is not asked for again";
    const struct {
        const char* format;
        Route route;
        long status;
        const char* empty_file;  // nullptr: the refusal ends the run
        std::string said;        // the gap's log record, or what the failure says was fetched
    } cases[] = {
        {"tcx", Route::password, 500, "activity_42_Run.tcx", no_tcx},
        {"original", Route::password, 404, "activity_42_Run.zip", no_original},
        {"original", Route::key, 404, "activity_42_Run.zip", no_original},
        {"original", Route::key, 403, "activity_42_Run.zip", refused},
        {"gpx", Route::key, 404, "activity_42_Run.gpx", no_original},  // made from an original not there
        {"tcx", Route::key, 403, "activity_42_Run.tcx", refused},
        {"tcx", Route::password, 404, nullptr, "the TCX file of activity 42"},
        {"gpx", Route::password, 500, nullptr, "the GPX file of activity 42"},
        {"gpx", Route::password, 404, nullptr, "the GPX file of activity 42"},
        {"original", Route::password, 500, nullptr, "the original file of activity 42"},
        {"original", Route::password, 403, nullptr, "the original file of activity 42"},
        {"original", Route::key, 500, nullptr, "the original file of activity 42"},
        {"tcx", Route::key, 500, nullptr, "the original file of activity 42"},
    };
    for (const auto& c : cases) {
        const bool key = c.route == Route::key;
        SCOPED_TRACE(std::string(c.format) + (key ? " on the key route, " : ", ") + std::to_string(c.status));
        fresh();
        const std::string format = c.format;
        const std::string url = key || format == "original" ? service::url_original("42", c.route)
                                : format == "gpx"           ? service::url_gpx("42")
                                                            : service::url_tcx("42");
        service_.errors[url] = c.status;
        const csv::testing_log::LogCapture log;
        if (c.empty_file != nullptr) {
            EXPECT_TRUE(exported(c.format, c.route));
            EXPECT_EQ(folder(), std::vector<std::string>{c.empty_file});
            EXPECT_EQ(in_folder(c.empty_file), "");
            EXPECT_EQ(events_.front(), "begin 42\n");
            EXPECT_NE(log.lines().find(c.said + "\n"), std::string::npos) << log.lines();
            continue;
        }
        try {
            exported(c.format, c.route);
            ADD_FAILURE() << "no failure";
        } catch (const GarminException& error) {
            const std::string expected = "Failed. Got an HTTP error " + std::to_string(c.status) + " for " +
                                         url + ", fetching " + c.said;
            EXPECT_TRUE(std::string(error.what()).starts_with(expected)) << error.what();
        }
        const std::string got = "info Got " + std::to_string(c.status) + " for " + url + "\n";
        EXPECT_NE(log.lines().find(got), std::string::npos) << log.lines();
        EXPECT_EQ(service_.urls, std::vector<std::string>{url});
        EXPECT_TRUE(folder().empty());
        EXPECT_TRUE(events_.empty());
        EXPECT_FALSE(record_->recorded("42"));
    }
}

// A data file already there, or for the original one of the files unpacking
// makes, is passed over without a request; a file of another format is not.
TEST_F(DataFile, AFileAlreadyThereIsPassedOverAndRecorded) {
    const struct {
        const char* format;
        const char* there;
        bool passed_over;
        const char* line;
    } cases[] = {
        {"gpx", "activity_42_Run.gpx", true, "\tData file already exists; skipping...\n"},
        {"json", "activity_42_Run.json", true, "\tData file already exists; skipping...\n"},
        {"original", "activity_42_Run.zip", true, "\tData file already exists; skipping...\n"},
        {"original", "activity_42_Run.fit", true, "\tOriginal data file already exists; skipping...\n"},
        {"original", "activity_42_Run.gpx", true, "\tOriginal data file already exists; skipping...\n"},
        {"original", "activity_42_Run.tcx", true, "\tOriginal data file already exists; skipping...\n"},
        {"gpx", "activity_42_Run.fit", false, ""},
        {"tcx", "activity_42_Run.gpx", false, ""},
        {"original", "activity_42_Run.json", false, ""},
        {"original", "activity_42.fit", false, ""},  // another description: another name
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.format) + " with " + c.there);
        fresh();
        place(c.there);
        service_.otherwise = [](const std::string& url) {
            return url == service::url_original("42") ? std::string("PK\x03\x04") : std::string("<a/>");
        };
        EXPECT_EQ(exported(c.format), !c.passed_over);
        if (c.passed_over) {
            EXPECT_TRUE(service_.urls.empty());
            EXPECT_TRUE(files_.written.empty());
            EXPECT_EQ(out_, c.line);
            EXPECT_EQ(in_folder(c.there), "there");
            // The record now holds what the folder holds.
            EXPECT_TRUE(record_->recorded("42"));
        } else {
            EXPECT_EQ(files_.written.size(), 1U);
            EXPECT_FALSE(record_->recorded("42"));  // until its row is written
        }
    }
}

// A data file that an ended run wrote but did not commit is finished, not
// passed over: no request, no new write, and an archive is unpacked now.
TEST_F(DataFile, AFileAnEndedRunLeftIsFinishedFromWhatIsThere) {
    place("activity_42_Run.gpx", "<gpx/>");
    record({-1, {"42"}});
    EXPECT_TRUE(exported("gpx"));
    EXPECT_TRUE(service_.urls.empty());
    EXPECT_TRUE(files_.written.empty());
    EXPECT_EQ(in_folder("activity_42_Run.gpx"), "<gpx/>");

    fs::remove(dir_ / "activity_42_Run.gpx");
    args_.unzip = true;
    place("activity_42_Run.zip", testing_support::zip_bytes({{"42_ACTIVITY.fit", FIT_HEADER}}));
    record({-1, {"42"}});
    EXPECT_TRUE(exported("original"));
    EXPECT_TRUE(service_.urls.empty());
    EXPECT_EQ(folder(), std::vector<std::string>{"activity_42_Run.fit"});

    // Its unpacked file alone is finished as it is.
    record({-1, {"42"}});
    EXPECT_TRUE(exported("original"));
    EXPECT_TRUE(service_.urls.empty());
    EXPECT_EQ(folder(), std::vector<std::string>{"activity_42_Run.fit"});
}

// With -u an original archive is replaced by its members; no other data file
// is touched by it.
TEST_F(DataFile, UnpackingReplacesTheArchiveByItsMembers) {
    const std::string fit = testing_support::sample_run();
    const std::string archive = testing_support::zip_bytes({{"42_ACTIVITY.fit", fit}});
    const struct {
        const char* what;
        const char* format;
        bool unzip;
        std::string answer;  // "" for an answer 404
        std::vector<std::string> left;
        const char* line;
    } cases[] = {
        {"unpacked", "original", true, archive, {"activity_42_Run.fit"}, ""},
        {"kept packed", "original", false, archive, {"activity_42_Run.zip"}, ""},
        {"an empty file", "original", true, "", {}, "\tSkipping 0Kb zip file.\n"},
        {"an archive without members", "original", true, testing_support::EMPTY_ZIP, {}, ""},
        {"a GPX file", "gpx", true, "<gpx/>", {"activity_42_Run.gpx"}, ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        fresh();
        args_.unzip = c.unzip;
        const std::string format = c.format;
        const std::string url = format == "gpx" ? service::url_gpx("42") : service::url_original("42");
        if (c.answer.empty()) {
            service_.errors[url] = 404;
        } else {
            service_.answers[url] = c.answer;
        }
        EXPECT_TRUE(exported(c.format));
        const std::string written = format == "gpx" ? "activity_42_Run.gpx" : "activity_42_Run.zip";
        EXPECT_EQ(files_.names(), std::vector<std::string>{(dir_ / written).string()});
        EXPECT_EQ(folder(), c.left);
        EXPECT_EQ(out_, c.line);
        if (!c.left.empty() && c.left[0].ends_with(".fit")) {
            EXPECT_EQ(in_folder(c.left[0]), fit);
        }
    }
}

TEST_F(DataFile, AnArchivePastTheMemberCapStaysTheDataFile) {
    std::vector<std::pair<std::string, std::string>> members;
    for (std::uint64_t i = 0; i <= MAX_ARCHIVE_MEMBERS; ++i)
        members.emplace_back(std::to_string(i) + ".txt", "x");
    const std::string archive = testing_support::zip_bytes(members);
    args_.unzip = true;
    service_.answers[service::url_original("42")] = archive;
    const csv::testing_log::LogCapture log;
    EXPECT_TRUE(exported("original"));
    EXPECT_EQ(folder(), std::vector<std::string>{"activity_42_Run.zip"});
    EXPECT_EQ(in_folder("activity_42_Run.zip"), archive);
    EXPECT_NE(log.lines().find("warning The archive "), std::string::npos) << log.lines();
}

// An answer 200 that is not of the asked format is no data file: the run
// ends naming the activity and the URL, and nothing is written or begun.
TEST_F(DataFile, AnAnswerOfTheWrongFormIsRefused) {
    const std::string bom = "\xEF\xBB\xBF";
    const struct {
        const char* format;
        Route route;
        std::string answer;
        const char* refused;  // nullptr: taken
    } cases[] = {
        {"gpx", Route::password, "plain words", "is not a GPX file; nothing"},
        {"gpx", Route::password, "<!DOCTYPE html><html><body>Sign in</body></html>",
         "is not a GPX file but a web page; nothing"},
        {"tcx", Route::password, "\n <HTML><body>blocked</body></HTML>", "is not a TCX file but a web page;"},
        {"tcx", Route::password, "{\"error\": 1}", "is not a TCX file; nothing"},
        {"original", Route::password, "<html>blocked</html>",
         "is not a ZIP archive or a FIT file but a web page"},
        {"original", Route::password, "GIF89a", "is not a ZIP archive or a FIT file; nothing"},
        {"original", Route::key, "<!doctype html>", "is not a ZIP archive or a FIT file but a web page"},
        // On the key route GPX and TCX are made from the original, which is checked the same way.
        {"gpx", Route::key, "<!DOCTYPE html><html>Sign in</html>",
         "is not a ZIP archive or a FIT file but a web page"},
        {"tcx", Route::key, "GIF89a", "is not a ZIP archive or a FIT file; nothing"},
        {"gpx", Route::password, "\r\n\t <?xml version=\"1.0\"?><gpx/>", nullptr},
        {"tcx", Route::password, bom + "<TrainingCenterDatabase/>", nullptr},
        {"gpx", Route::password, "", nullptr},  // an answer 204
        {"original", Route::password, "PK\x03\x04rest", nullptr},
        {"original", Route::password, FIT_HEADER, nullptr},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.format) + " answered " + c.answer);
        fresh();
        const std::string format = c.format;
        const std::string url = format == "original" || c.route == Route::key
                                    ? service::url_original("42", c.route)
                                : format == "gpx" ? service::url_gpx("42")
                                                  : service::url_tcx("42");
        service_.answers[url] = c.answer;
        if (c.refused == nullptr) {
            EXPECT_TRUE(exported(c.format, c.route));
            ASSERT_EQ(files_.written.size(), 1U);
            EXPECT_EQ(files_.written[0].content, c.answer);
            continue;
        }
        try {
            exported(c.format, c.route);
            ADD_FAILURE() << "taken";
        } catch (const GarminException& error) {
            const std::string message = error.what();
            EXPECT_TRUE(message.starts_with("Failed. The answer for activity 42 from " + url + " "))
                << message;
            EXPECT_NE(message.find(c.refused), std::string::npos) << message;
            if (std::string(c.refused).find("web page") == std::string::npos) {
                EXPECT_EQ(message.find("web page"), std::string::npos) << message;
            }
        }
        EXPECT_TRUE(folder().empty());
        EXPECT_TRUE(events_.empty());
        EXPECT_FALSE(record_->recorded("42"));
    }
}

// On the key route GPX and TCX are made from the original, which is not kept;
// an original they cannot be made from is kept as it came.
TEST_F(DataFile, TheKeyRouteMakesGpxAndTcxFromTheOriginal) {
    const struct {
        const char* format;
        std::string original;
        std::vector<std::string> left;
        const char* holds;  // what the file left holds
    } cases[] = {
        {"gpx", testing_support::sample_run(), {"activity_42_Run.gpx"}, "<name>Run</name>"},
        {"tcx", testing_support::sample_run(), {"activity_42_Run.tcx"}, "Sport=\"Running\""},
        {"gpx",
         testing_support::zip_bytes({{"42_ACTIVITY.fit", testing_support::sample_run()}}),
         {"activity_42_Run.gpx"},
         "<name>Run</name>"},
        {"tcx", testing_support::zip_bytes({{"notes.txt", "no activity"}}), {"activity_42_Run.zip"}, "PK"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.format) + ", kept: " + c.left[0]);
        fresh();
        service_.answers[service::url_original("42", Route::key)] = c.original;
        EXPECT_TRUE(exported(c.format, Route::key));
        EXPECT_EQ(service_.urls, std::vector<std::string>{service::url_original("42", Route::key)});
        ASSERT_EQ(folder(), c.left);
        EXPECT_NE(in_folder(c.left[0]).find(c.holds), std::string::npos);
        EXPECT_EQ(events_.front(), "begin 42\n");
    }
}

}  // namespace
}  // namespace kestrix::exporter
