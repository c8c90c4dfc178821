// The loop over the action list: what ends it, what --keep-going sets aside
// and tries once more, and what the tally counts.

#include <gtest/gtest.h>

#include <algorithm>
#include <exception>
#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <memory>
#include <sstream>
#include <stdexcept>
#include <string>
#include <vector>

#include "../csv/log_capture.hpp"
#include "../fakes.hpp"
#include "../temp_folder.hpp"
#include "csv/csv_output.hpp"
#include "run/item_loop.hpp"
#include "service/access/sign_in_client.hpp"
#include "service/http/endpoints.hpp"
#include "service/http/errors.hpp"
#include "util/errors.hpp"

namespace kestrix::run {
namespace {

namespace fs = std::filesystem;
using fakes::FakeFiles;
using fakes::FakeService;

Json summary_of(int id) {
    Json summary = Json::parse(R"({"activityName": "Run", "startTimeLocal": "2026-06-11 09:30:00",
        "startTimeGMT": "2026-06-11 07:30:00", "distance": 5012.5, "duration": 1800.4,
        "activityType": {"typeId": 1, "typeKey": "running", "parentTypeId": 17},
        "eventType": {"typeKey": "uncategorized"}})");
    summary["activityId"] = id;
    return summary;
}

std::string details_of(int id) {
    Json details = Json::parse(R"({"summaryDTO": {"elapsedDuration": 1900.6},
        "accessControlRuleDTO": {"typeId": 2, "typeKey": "private"},
        "timeZoneUnitDTO": {"unitId": 124, "timeZone": "Europe/Berlin"},
        "activityTypeDTO": {"typeId": 1, "typeKey": "running", "parentTypeId": 17},
        "eventType": {"typeKey": "uncategorized"}, "metadataDTO": {"fileFormat": {"formatKey": "fit"}}})");
    details["activityId"] = id;
    return details.dump();
}

// A failure thrown where the activity's GPX file is asked for.
using Throw = std::function<void()>;

class ItemLoop : public testing::Test {
protected:
    void SetUp() override {
        fs::create_directories(dir_ / "export");
        args_.directory = (dir_ / "export").string();
        args_.template_ = (dir_ / "columns.properties").string();
        std::ofstream(args_.template_, std::ios::binary) << "id=Id\ngear=Gear\n";
        for (const int id : {1, 2, 3}) {
            const std::string text = std::to_string(id);
            service_.answers[service::url_activity(text)] = details_of(id);
            service_.answers[service::url_gpx(text)] = "<gpx/>";
            service_.answers[service::url_gear(text)] = R"([{"displayName": "Shoe )" + text + R"("}])";
        }
    }

    std::vector<catalogue::ActionItem> three_downloads() const {
        return {{0, catalogue::Action::download, summary_of(1)},
                {1, catalogue::Action::download, summary_of(2)},
                {2, catalogue::Action::download, summary_of(3)}};
    }

    // Activity 2's GPX request throws what `failure` throws, the first `times` times.
    void fail_activity_two(Throw failure, int times = 1000) {
        const std::string url = service::url_gpx("2");
        service_.answers.erase(url);
        service_.otherwise = [this, url, failure, times](const std::string& asked) -> std::string {
            if (asked != url) throw Failure("unexpected request " + asked);
            if (++failures_ <= times) failure();
            return "<gpx/>";
        };
    }

    // Runs the loop; a failure that ends it is kept in `failure_`.
    Tally run(const std::vector<catalogue::ActionItem>& actions, bool keep_going,
              std::function<bool(const std::exception&)> by_rate_limit = {}, JsonLines* json = nullptr) {
        args_.keep_going = keep_going;
        const fs::path csv_path = dir_ / "activities.csv";
        fs::remove(csv_path);
        FakeFiles files;
        const exporter::Io io{service_.caller(), service_.caller(), files.writer()};
        const csv::Properties activity_types = csv::load_properties("activity_type_running=Running\n");
        const csv::Properties event_types = csv::load_properties("uncategorized=Uncategorized\n");
        exporter::DeviceCache devices;
        csv::CsvOutput csv_file = csv::CsvOutput::append_to(csv_path.string());
        csv::CsvFilter csv_filter(csv_file, args_.template_);
        store::RunRecord record(args_.directory, {}, csv_file.fd());
        const exporter::RunContext context{args_,   io,         activity_types, event_types,
                                           devices, csv_filter, record,         std::move(by_rate_limit)};
        Tally tally;
        testing::internal::CaptureStdout();
        try {
            tally = export_items(actions, context, false, json);
        } catch (const std::exception& failure) {
            failure_ = failure.what();
        }
        console_ = testing::internal::GetCapturedStdout();
        csv_file.close();
        std::ifstream in(csv_path, std::ios::binary);
        std::ostringstream rows;
        rows << in.rdbuf();
        rows_ = rows.str();
        return tally;
    }

    bool asked(const std::string& url) const {
        return std::find(service_.urls.begin(), service_.urls.end(), url) != service_.urls.end();
    }

    const testing_support::TempFolder temp_{"item-loop"};
    const fs::path dir_ = temp_.path();
    Args args_;
    FakeService service_;
    int failures_ = 0;
    std::string failure_;
    std::string console_;
    std::string rows_;
};

const Throw ACTIVITY_FAILURE = [] { throw service::HttpError(404, "Not Found", {}); };

TEST_F(ItemLoop, WithoutKeepGoingTheFirstFailureEndsTheLoop) {
    fail_activity_two(ACTIVITY_FAILURE);
    run(three_downloads(), false);
    EXPECT_NE(failure_.find("404"), std::string::npos) << failure_;
    EXPECT_FALSE(asked(service::url_activity("3")));
    EXPECT_EQ(rows_, "\"1\",\"Shoe 1\"\r\n");
}

TEST_F(ItemLoop, WithKeepGoingAFailedActivityIsTriedOnceMoreAtTheEnd) {
    struct Case {
        std::string name;
        int failing_times;
        std::size_t written;
        std::vector<std::string> failed_ids;
        std::string rows;
    };
    const std::vector<Case> cases = {
        {"fails once", 1, 3, {}, "\"1\",\"Shoe 1\"\r\n\"3\",\"Shoe 3\"\r\n\"2\",\"Shoe 2\"\r\n"},
        {"fails twice", 2, 2, {"2"}, "\"1\",\"Shoe 1\"\r\n\"3\",\"Shoe 3\"\r\n"},
    };
    for (const auto& c : cases) {
        failures_ = 0;
        failure_.clear();
        fs::remove_all(dir_ / "export");
        fs::create_directories(dir_ / "export");
        fail_activity_two(ACTIVITY_FAILURE, c.failing_times);
        const csv::testing_log::LogCapture log;
        const Tally tally = run(three_downloads(), true);
        EXPECT_EQ(failure_, "") << c.name;
        EXPECT_EQ(tally.written, c.written) << c.name;
        std::vector<std::string> failed_ids;
        for (const auto& failed : tally.failed) failed_ids.push_back(failed.id);
        EXPECT_EQ(failed_ids, c.failed_ids) << c.name;
        EXPECT_EQ(rows_, c.rows) << c.name;
        EXPECT_NE(console_.find("Trying the 1 failed activity once more.\n"), std::string::npos) << c.name;
        EXPECT_NE(log.lines().find("error Activity 2 failed: "), std::string::npos) << c.name;
        EXPECT_EQ(failures_, 2) << c.name;  // tried twice in all, never a third time
    }
}

TEST_F(ItemLoop, WithKeepGoingAFailureOfTheWholeRunStillEndsTheLoop) {
    struct Case {
        std::string name;
        Throw failure;
        bool by_rate_limit = false;
    };
    const std::vector<Case> cases = {
        {"disk", [] { throw OsError("cannot write: No space left on device"); }},
        {"connection", [] { throw service::ConnectionFailure("cannot connect"); }},
        {"sign-in", [] { throw service::AuthenticationError("the session expired"); }},
        {"token refused", [] { throw service::HttpError(401, "Unauthorized", {}); }},
        {"no failure of the program's", [] { throw std::runtime_error("bad_alloc or the like"); }},
        {"rate limit with its waits spent", [] { throw service::HttpError(429, "Too Many Requests", {}); },
         true},
    };
    for (const auto& c : cases) {
        failures_ = 0;
        failure_.clear();
        service_.urls.clear();
        fail_activity_two(c.failure);
        const bool by_rate_limit = c.by_rate_limit;
        run(three_downloads(), true, [by_rate_limit](const std::exception&) { return by_rate_limit; });
        EXPECT_NE(failure_, "") << c.name;
        EXPECT_FALSE(asked(service::url_activity("3"))) << c.name;
        EXPECT_EQ(failures_, 1) << c.name;
    }
}

// A row that a failure broke off must not lend its values to the next one.
TEST_F(ItemLoop, AFailedActivitysHalfRowIsNotLeftForTheNext) {
    std::ofstream(args_.template_, std::ios::binary) << "id=Id\ngear=Gear\nsampleCount=Samples\n";
    // Activity 1's row fails at its sample count, after its id and gear were set.
    service_.answers[service::url_samples("1")] = R"({"metricsCount": "many"})";
    service_.answers[service::url_samples("2")] = R"({"metricsCount": 7})";
    service_.errors[service::url_gear("2")] = 404;  // no gear for activity 2
    const csv::testing_log::LogCapture log;
    const Tally tally = run(
        {{0, catalogue::Action::download, summary_of(1)}, {1, catalogue::Action::download, summary_of(2)}},
        true);
    ASSERT_EQ(failure_, "");
    ASSERT_EQ(tally.failed.size(), 1U);
    EXPECT_EQ(tally.failed[0].id, "1");
    EXPECT_EQ(rows_, "\"2\",\"\",\"7\"\r\n");
}

TEST_F(ItemLoop, TheTallyCountsEveryOutcome) {
    std::ofstream(dir_ / "export" / "activity_3.gpx") << "<gpx/>";  // there before the run
    const std::vector<catalogue::ActionItem> actions = {
        {0, catalogue::Action::skip, summary_of(7)},     {1, catalogue::Action::exclude, summary_of(8)},
        {2, catalogue::Action::exclude, summary_of(9)},  {3, catalogue::Action::present, summary_of(4)},
        {4, catalogue::Action::download, summary_of(1)}, {5, catalogue::Action::download, summary_of(2)},
        {6, catalogue::Action::download, summary_of(3)},
    };
    const Tally tally = run(actions, false);
    ASSERT_EQ(failure_, "");
    EXPECT_EQ(tally.skipped, 1U);
    EXPECT_EQ(tally.excluded, 2U);
    EXPECT_EQ(tally.present, 1U);
    EXPECT_EQ(tally.written, 2U);
    EXPECT_EQ(tally.already_there, 1U);
    EXPECT_TRUE(tally.failed.empty());
}

// The --json lines a loop writes: each activity's (id, outcome) once it is final.
class JsonOfTheLoop : public ItemLoop {
protected:
    std::vector<std::pair<int, std::string>> outcomes() const {
        std::vector<std::pair<int, std::string>> seen;
        for (const auto& line : lines_) {
            const Json object = Json::parse(line);
            seen.emplace_back(object["id"].get<int>(), object["outcome"].get<std::string>());
        }
        return seen;
    }
    Json line_of(int id) const {
        for (const auto& line : lines_) {
            if (Json::parse(line)["id"] == id) return Json::parse(line);
        }
        return nullptr;
    }

    std::vector<std::string> lines_;
    JsonLines json_{[this](std::string_view line) { lines_.emplace_back(line); }, "export", false, 0};
};

using Outcomes = std::vector<std::pair<int, std::string>>;

TEST_F(JsonOfTheLoop, AnActivityTriedAgainHasOneLineWithItsLastOutcome) {
    fail_activity_two(ACTIVITY_FAILURE, 1);
    run(three_downloads(), true, {}, &json_);
    EXPECT_EQ(outcomes(), (Outcomes{{1, "new"}, {3, "new"}, {2, "new"}}));

    lines_.clear();
    failures_ = 0;
    fail_activity_two(ACTIVITY_FAILURE);
    run(three_downloads(), true, {}, &json_);
    EXPECT_EQ(outcomes(), (Outcomes{{1, "new"}, {3, "new"}, {2, "failed"}}));
    EXPECT_NE(line_of(2)["message"].get<std::string>().find("404"), std::string::npos);
    EXPECT_EQ(line_of(2)["files"], Json::array());
}

TEST_F(JsonOfTheLoop, TheFailureThatEndsTheLoopHasItsLine) {
    fail_activity_two(ACTIVITY_FAILURE);
    run(three_downloads(), false, {}, &json_);
    EXPECT_EQ(outcomes(), (Outcomes{{1, "new"}, {2, "failed"}}));
    EXPECT_NE(failure_.find("404"), std::string::npos) << failure_;
}

}  // namespace
}  // namespace kestrix::run
