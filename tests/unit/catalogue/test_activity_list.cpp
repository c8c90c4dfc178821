#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

#include <fmt/format.h>

#include "../fakes.hpp"
#include "catalogue/activity_list.hpp"
#include "service/http/endpoints.hpp"
#include "util/errors.hpp"

namespace kestrix::catalogue {
namespace {

using fakes::FakeFiles;
using fakes::FakeService;
using fakes::WrittenFile;

TEST(WantedTotal, AllOrAWholeNumberCapped) {
    struct Case {
        std::string count;
        long long total;
    };
    const std::vector<Case> cases = {
        {"all", 10000},
        {"1", 1},
        {"2500", 2500},
        {"1000", 1000},
        {"20000", 10000},
        {"0", 0},
        {"-3", -3},
        {" 7 ", 7},
        {"+7", 7},
        {"\t12\n", 12},
        {"007", 7},
        {"10001", 10000},
        {"99999999999999999999999", 10000},
        {"-99999999999999999999", -10001},
    };
    for (const auto& c : cases) EXPECT_EQ(wanted_total(c.count), c.total) << c.count;
}

TEST(WantedTotal, AnythingElseIsAFailure) {
    for (const std::string bad : {"All", "ALL", "ten", "5.0", "", " ", "+", "1 000", "1_000", "0x10", "7a"}) {
        EXPECT_THROW(wanted_total(bad), Failure) << bad;
    }
}

TEST(KeptMembers, OnlyWhatTheProgramReads) {
    const Json summary = Json::parse(R"({
        "activityId": 1, "activityName": "Run", "ownerFullName": "Ann", "summarizedDiveInfo": {"x": 1},
        "activityType": {"typeId": 1, "typeKey": "running", "parentTypeId": 17, "isHidden": false},
        "eventType": {"typeKey": "race", "sortOrder": 3}, "distance": 1234.0, "steps": 0,
        "startTimeLocal": "2020-06-02 07:05:09", "description": null})");
    const Json kept = kept_members(summary);
    EXPECT_EQ(kept, Json::parse(R"({
        "activityId": 1, "activityName": "Run", "description": null,
        "activityType": {"typeId": 1, "typeKey": "running", "parentTypeId": 17},
        "eventType": {"typeKey": "race"}, "startTimeLocal": "2020-06-02 07:05:09",
        "distance": 1234.0, "steps": 0})"));
    EXPECT_TRUE(kept["distance"].is_number_float());
    EXPECT_EQ(kept_members(Json::parse(R"({"activityType": null})")),
              Json::parse(R"({"activityType": null})"));
}

// The list page of an account whose activities have the ids 1 to `available`,
// newest first: the summaries from the start offset on, at most limit of them.
std::string list_page(long long available, long long start, long long limit) {
    std::string page = "[";
    for (long long id = start + 1; id <= std::min(available, start + limit); ++id) {
        if (page.size() > 1) page += ",";
        page += fmt::format(R"({{"activityId": {}, "activityName": "A{}", "ownerId": 81234567}})", id, id);
    }
    return page + "]";
}

// Serves list pages of an account of `available` activities, whatever the
// start and limit asked for.
void serve_account(FakeService& service, long long available) {
    service.otherwise = [available](const std::string& url) {
        const auto start = url.find("start=");
        const auto limit = url.find("&limit=");
        if (start == std::string::npos || limit == std::string::npos)
            throw Failure("unexpected request " + url);
        return list_page(available, std::stoll(url.substr(start + 6, limit - start - 6)),
                         std::stoll(url.substr(limit + 7)));
    };
}

std::vector<std::pair<long long, long long>> ten_full_pages() {
    std::vector<std::pair<long long, long long>> pages;
    for (long long start = 0; start < 10000; start += 1000) pages.emplace_back(start, 1000);
    return pages;
}

TEST(FetchActivityList, PagesOfAtMostAThousandUntilTheWantedTotalOrAShortPage) {
    struct Case {
        std::string count;
        long long available;
        std::vector<std::pair<long long, long long>> requests;  // start, limit
        long long listed;
    };
    const std::vector<Case> cases = {
        {"1", 5000, {{0, 1}}, 1},
        {"999", 5000, {{0, 999}}, 999},
        {"1000", 5000, {{0, 1000}}, 1000},
        {"1001", 5000, {{0, 1000}, {1000, 1}}, 1001},
        {"2500", 5000, {{0, 1000}, {1000, 1000}, {2000, 500}}, 2500},
        {"all", 12000, ten_full_pages(), 10000},
        {"10000", 12000, ten_full_pages(), 10000},
        {"10001", 12000, ten_full_pages(), 10000},
        {"20000", 12000, ten_full_pages(), 10000},
        {"all", 999, {{0, 1000}}, 999},
        {"2500", 1500, {{0, 1000}, {1000, 1000}}, 1500},
        {"all", 2000, {{0, 1000}, {1000, 1000}, {2000, 1000}}, 2000},
        {"5", 3, {{0, 5}}, 3},
        {"0", 5000, {}, 0},
        {"-3", 5000, {}, 0},
    };
    for (const Case& c : cases) {
        const std::string label = c.count + " of " + std::to_string(c.available);
        FakeService service;
        serve_account(service, c.available);
        FakeFiles files;
        Args args;
        args.directory = "export";
        args.count = c.count;

        testing::internal::CaptureStdout();
        const std::vector<Json> activities = fetch_activity_list(args, service.caller(), files.writer());
        const std::string console = testing::internal::GetCapturedStdout();

        std::vector<std::string> urls;
        std::vector<WrittenFile> pages;
        std::string lines;
        for (const auto& [start, limit] : c.requests) {
            urls.push_back(service::url_list(start, limit));
            const std::string range = fmt::format("{}-{}", start + 1, start + limit);
            pages.push_back({"export/activities-" + range + ".json", list_page(c.available, start, limit),
                             util::Mode::text, 0});
            lines += fmt::format("Querying list of activities {}..{}... Done.\n", start + 1, start + limit);
        }
        EXPECT_EQ(service.urls, urls) << label;
        EXPECT_EQ(files.written, pages) << label;
        EXPECT_EQ(console, lines) << label;
        ASSERT_EQ(static_cast<long long>(activities.size()), c.listed) << label;
        for (std::size_t i = 0; i < activities.size(); ++i) {
            ASSERT_EQ(activities[i]["activityId"], static_cast<long long>(i) + 1) << label;
        }
        if (!activities.empty()) {
            EXPECT_FALSE(activities.front().contains("ownerId")) << label;
        }
    }
}

TEST(ListActivities, EveryPageAsksForTheDateRangeAndTheLimitAppliesWithinIt) {
    struct Case {
        std::optional<std::string> since;
        std::optional<std::string> until;
    };
    const std::vector<Case> cases = {{"2020-01-01", "2020-12-31"}, {"2020-01-01", {}}, {{}, "2020-12-31"}};
    for (const auto& c : cases) {
        FakeService service;
        serve_account(service, 2500);
        FakeFiles files;
        Args args;
        args.directory = "export";
        args.count = "all";
        args.since = c.since;
        args.until = c.until;
        testing::internal::CaptureStdout();
        const ActivityList list = list_activities(args, service.caller(), files.writer());
        testing::internal::GetCapturedStdout();
        EXPECT_EQ(list.listed, 2500);
        EXPECT_EQ(list.activities.size(), 2500U);
        EXPECT_EQ(service.urls, (std::vector<std::string>{service::url_list(0, 1000, c.since, c.until),
                                                          service::url_list(1000, 1000, c.since, c.until),
                                                          service::url_list(2000, 1000, c.since, c.until)}));
        EXPECT_EQ(files.names(), (std::vector<std::string>{"export/activities-1-1000.json",
                                                           "export/activities-1001-2000.json",
                                                           "export/activities-2001-3000.json"}));
    }
}

TEST(WantsBeyondLimit, AllOrMoreThanTheLimit) {
    for (const std::string count : {"all", "10001", " 20000 ", "+99999999999999999999"}) {
        EXPECT_TRUE(wants_beyond_limit(count)) << count;
    }
    for (const std::string count : {"10000", "1", "-3", "ALL", "ten", ""})
        EXPECT_FALSE(wants_beyond_limit(count)) << count;
}

TEST(FetchActivityList, InsertedPartsCountNeitherForOffsetsNorForTheTotal) {
    // A first page of a thousand with two multisport activities of three parts each.
    FakeService service;
    std::string page = "[";
    for (long long id = 1; id <= 1000; ++id) {
        if (id > 1) page += ",";
        const bool multisport = id == 10 || id == 500;
        page += fmt::format(R"({{"activityId": {}, "activityType": {{"typeKey": "{}"}}}})", id,
                            multisport ? "multi_sport" : "running");
    }
    service.answers[service::url_list(0, 1000)] = page + "]";
    service.answers[service::url_list(1000, 500)] = R"([{"activityId": 1001}])";
    for (const long long parent : {10, 500}) {
        const long long first = 100000 + parent * 10;
        service.answers[service::url_activity(std::to_string(parent))] = fmt::format(
            R"({{"activityId": {}, "summaryDTO": {{"duration": 1.0}}, "metadataDTO": {{"childIds": [{}, {}, {}]}}}})",
            parent, first, first + 1, first + 2);
        for (long long part = first; part < first + 3; ++part) {
            service.answers[service::url_activity(std::to_string(part))] = fmt::format(
                R"({{"activityId": {}, "activityName": "Part", "summaryDTO": {{"duration": 1.0}}}})", part);
        }
    }
    FakeFiles files;
    Args args;
    args.directory = "export";
    args.count = "1500";

    testing::internal::CaptureStdout();
    const std::vector<Json> activities = fetch_activity_list(args, service.caller(), files.writer());
    testing::internal::GetCapturedStdout();

    ASSERT_EQ(activities.size(), 1007U);
    EXPECT_EQ(activities[10]["activityId"], 100100);
    EXPECT_EQ(activities[12]["activityId"], 100102);
    EXPECT_EQ(activities[13]["activityId"], 11);
    EXPECT_EQ(activities.back()["activityId"], 1001);
    EXPECT_EQ(service.urls.back(), service::url_list(1000, 500));
    EXPECT_EQ(files.names(), (std::vector<std::string>{"export/activities-1-1000.json",
                                                       "export/activities-1001-1500.json"}));
}

}  // namespace
}  // namespace kestrix::catalogue
