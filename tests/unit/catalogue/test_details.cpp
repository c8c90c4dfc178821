/*
 * Checks fetch_details against scripted answers: the first answer whose summaryDTO holds values is
 * accepted, one without them leads to another request, and the third such answer ends the attempt.
 * Each test hands over its answers in order, and the recorded URLs then tell how many requests
 * were made.
 */
#include <gtest/gtest.h>

#include <deque>

#include "catalogue/details.hpp"
#include "service/http/endpoints.hpp"
#include "util/errors.hpp"

namespace kestrix::catalogue {
namespace {

// Answers each request with the next scripted text and records the URLs.
struct ScriptedService {
    std::deque<std::string> answers;
    std::vector<std::string> urls = {};

    HttpCaller caller() {
        // The lambda keeps a pointer to this object, so the service must outlive the caller. The
        // URL is recorded before an answer is looked for, so a failing request counts too.
        return [this](const std::string& url) {
            urls.push_back(url);
            if (answers.empty()) throw Failure("no answer left for " + url);
            std::string next = answers.front();
            answers.pop_front();
            return next;
        };
    }
};

const std::string GOOD = R"({"activityId": 5, "summaryDTO": {"duration": 12.5}})";

TEST(FetchDetails, AcceptsTheFirstAnswerWithSummaryValues) {
    ScriptedService service{{GOOD}};
    const Details details = fetch_details(Json(5), service.caller());
    EXPECT_EQ(details.text, GOOD);
    EXPECT_EQ(details.document["summaryDTO"]["duration"], 12.5);
    EXPECT_EQ(service.urls, std::vector<std::string>{service::url_activity("5")});
}

TEST(FetchDetails, AsksAgainAfterAnswersWithoutSummaryValues) {
    ScriptedService service{{R"({"summaryDTO": {}})", R"({"summaryDTO": null})", GOOD}};
    EXPECT_EQ(fetch_details(Json(5), service.caller()).text, GOOD);
    EXPECT_EQ(service.urls.size(), 3U);
}

TEST(FetchDetails, GivesUpAfterThreeTries) {
    // The fourth answer would be accepted, so stopping at three requests proves the limit and not
    // a lack of answers.
    ScriptedService service{{"{}", "[]", R"({"summaryDTO": 0})", GOOD}};
    try {
        fetch_details(Json(6176888711), service.caller());
        FAIL() << "no failure";
    } catch (const GarminException& e) {
        EXPECT_STREQ(e.what(), "Didn't get \"summaryDTO\" after 3 tries for 6176888711");
    }
    EXPECT_EQ(service.urls.size(), 3U);
}

TEST(FetchDetails, NoJsonOrAFailedRequestPassesOnAtOnce) {
    // An empty text does not parse as JSON, and the good answer behind it must stay unused.
    ScriptedService not_json{{"", GOOD}};
    EXPECT_THROW(fetch_details(Json(5), not_json.caller()), Failure);
    EXPECT_EQ(not_json.urls.size(), 1U);

    ScriptedService failing{{}};
    EXPECT_THROW(fetch_details(Json(5), failing.caller()), Failure);
    EXPECT_EQ(failing.urls.size(), 1U);
}

}  // namespace
}  // namespace kestrix::catalogue
