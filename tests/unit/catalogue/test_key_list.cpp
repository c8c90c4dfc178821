#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

#include <fmt/format.h>

#include "../fakes.hpp"
#include "catalogue/key_list.hpp"
#include "service/http/endpoints.hpp"
#include "util/errors.hpp"

namespace kestrix::catalogue {
namespace {

using fakes::FakeFiles;
using fakes::FakeService;

// An account of activities 1 to `available` whose list fails with 500 for
// pages larger than `largest`.
void serve_account(FakeService& service, long long available, long long largest) {
    // Captured by value, because the service calls the lambda after this function has returned and
    // its parameters are gone.
    service.otherwise = [=](const std::string& url) -> std::string {
        const auto start_at = url.find("start=");
        const auto limit_at = url.find("&limit=");
        if (start_at == std::string::npos || limit_at == std::string::npos)
            throw Failure("unexpected " + url);
        // The offsets 6 and 7 are the lengths of "start=" and "&limit=", so "start=100&limit=50"
        // gives 100 and 50.
        const long long start = std::stoll(url.substr(start_at + 6, limit_at - start_at - 6));
        const long long limit = std::stoll(url.substr(limit_at + 7));
        if (limit > largest) throw service::HttpError(500, "Internal Server Error", {});
        std::string page = "[";
        // start counts the activities to skip: start 100 and limit 100 give the ids 101 to 200,
        // cut off at `available`. A start at or past the end gives "[]".
        for (long long id = start + 1; id <= std::min(available, start + limit); ++id) {
            page += fmt::format(R"({}{{"activityId": {}, "activityName": "A{}"}})",
                                page.size() > 1 ? "," : "", id, id);
        }
        return page + "]";
    };
}

struct Case {
    std::string count;
    long long available;
    long long largest;
    std::vector<std::pair<long long, long long>> requests;  // start, limit
    long long listed;
};

TEST(FetchActivityListByKey, PagesOfFiftyUntilAShortPageHalvingOnceAfterA500) {
    const std::vector<Case> cases = {
        {"all", 125, 50, {{0, 50}, {50, 50}, {100, 50}}, 125},
        {"all", 100, 50, {{0, 50}, {50, 50}, {100, 50}}, 100},
        {"all", 0, 50, {{0, 50}}, 0},
        {"75", 1000, 50, {{0, 50}, {50, 25}}, 75},
        {"7", 1000, 50, {{0, 7}}, 7},
        {"0", 1000, 50, {}, 0},
        // A 500 halves the page once, for the rest of the list.
        {"all", 60, 30, {{0, 50}, {0, 25}, {25, 25}, {50, 25}}, 60},
        {"40", 1000, 30, {{0, 40}, {0, 20}, {20, 20}}, 40},
    };
    for (const Case& c : cases) {
        const std::string label = c.count + " of " + std::to_string(c.available);
        FakeService service;
        serve_account(service, c.available, c.largest);
        FakeFiles files;
        Args args;
        args.directory = "export";
        args.count = c.count;
        testing::internal::CaptureStdout();
        const std::vector<Json> activities =
            fetch_activity_list_by_key(args, service.caller(), files.writer()).activities;
        testing::internal::GetCapturedStdout();
        std::vector<std::string> expected;
        for (const auto& [start, limit] : c.requests) expected.push_back(service::url_list(start, limit));
        EXPECT_EQ(service.urls, expected) << label;
        EXPECT_EQ(static_cast<long long>(activities.size()), c.listed) << label;
    }
}

TEST(FetchActivityListByKey, ASecond500EndsTheRun) {
    FakeService service;
    serve_account(service, 1000, 20);
    FakeFiles files;
    Args args;
    args.directory = "export";
    args.count = "all";
    testing::internal::CaptureStdout();
    try {
        fetch_activity_list_by_key(args, service.caller(), files.writer());
        ADD_FAILURE() << "no failure";
    } catch (const service::HttpError& error) {
        EXPECT_EQ(error.status(), 500);
    }
    const std::string console = testing::internal::GetCapturedStdout();
    EXPECT_EQ(service.urls, (std::vector<std::string>{service::url_list(0, 50), service::url_list(0, 25)}));
    EXPECT_EQ(console, "Querying list of activities 1..50... Failed.\nQuerying list of activities 1..25...");
}

}  // namespace
}  // namespace kestrix::catalogue
