#include <gtest/gtest.h>

#include <filesystem>
#include <map>

#include "catalogue/multisport.hpp"
#include "service/http/endpoints.hpp"
#include "util/errors.hpp"
#include "util/files.hpp"

namespace kestrix::catalogue {
namespace {

namespace fs = std::filesystem;

Json summary(long long id, const char* type_key) {
    Json s = {{"activityId", id}, {"activityName", "A" + std::to_string(id)}};
    // A null type_key leaves activityType out altogether, which gives the tests an entry without a
    // type.
    if (type_key) s["activityType"] = {{"typeId", 1}, {"typeKey", type_key}, {"parentTypeId", 17}};
    return s;
}

// The metadata text is pasted in unquoted, so "null" becomes a JSON null and "{}" an empty object,
// not strings.
std::string details(long long id, const std::string& metadata, const std::string& type_key = "running") {
    return R"({"activityId": )" + std::to_string(id) + R"(, "activityName": "Part )" + std::to_string(id) +
           R"(", "activityTypeDTO": {"typeId": 3, "typeKey": ")" + type_key +
           R"(", "parentTypeId": 1}, "eventType": {"typeKey": "uncategorized"},
           "summaryDTO": {"startTimeLocal": "2020-06-02T07:05:09.0", "startTimeGMT": "2020-06-02T05:05:09.0",
                          "duration": 600.5, "distance": 1000.0}, "metadataDTO": )" +
           metadata + "}";
}

// Serves details by activity id and records the order of the requests.
struct DetailsService {
    std::map<std::string, std::string> by_url = {};
    std::vector<std::string> urls = {};

    void add(long long id, const std::string& text, service::Route route = service::Route::password) {
        by_url[service::url_activity(std::to_string(id), route)] = text;
    }
    HttpCaller caller() {
        return [this](const std::string& url) {
            urls.push_back(url);
            const auto found = by_url.find(url);
            if (found == by_url.end()) throw Failure("unexpected request " + url);
            return found->second;
        };
    }
};

std::vector<long long> ids_of(const std::vector<Json>& page) {
    std::vector<long long> ids;
    for (const auto& entry : page) ids.push_back(entry["activityId"].get<long long>());
    return ids;
}

class FetchMultisports : public testing::Test {
protected:
    void SetUp() override {
        // The process id keeps test processes that run at the same time out of each other's
        // directory, which TearDown removes whole.
        dir_ = fs::temp_directory_path() / ("kestrix-multisport-" + std::to_string(::getpid()));
        fs::create_directories(dir_);
        args_.directory = dir_.string();
    }
    void TearDown() override { fs::remove_all(dir_); }
    fs::path dir_;
    Args args_;
};

TEST_F(FetchMultisports, PartsFollowTheirActivityInChildIdsOrder) {
    DetailsService service;
    service.add(1, details(1, R"({"childIds": [2, 3]})", "multi_sport"));
    service.add(2, details(2, "null"));
    service.add(3, details(3, "{}"));
    // Entry 9 is no multisport activity: it must stay behind the inserted parts, and a request for
    // its details would throw.
    std::vector<Json> page = {summary(1, "multi_sport"), summary(9, "running")};
    args_.verbosity = 1;
    fetch_multisports(page, service.caller(), args_, util::write_to_file);
    EXPECT_EQ(ids_of(page), (std::vector<long long>{1, 2, 3, 9}));
    // The parts are requested last first, 3 before 2, although the page lists them as 2, 3. A
    // change to the request order breaks this check even if the page stays right.
    EXPECT_EQ(service.urls, (std::vector<std::string>{service::url_activity("1"), service::url_activity("3"),
                                                      service::url_activity("2")}));
    // At verbosity 1 the details of a part are saved exactly as the service sent them, not as
    // re-serialized JSON.
    EXPECT_EQ(util::read_file((dir_ / "child_2.json").string()), details(2, "null"));
    EXPECT_TRUE(fs::exists(dir_ / "child_3.json"));
}

TEST_F(FetchMultisports, NestedMultisportPartsAreExpandedInTurn) {
    DetailsService service;
    // Part 2 is itself a multisport activity with the parts 3 and 4. They must come directly
    // behind 2 and before its sibling 5, which gives 1, 2, 3, 4, 5.
    service.add(1, details(1, R"({"childIds": [2, 5]})", "multi_sport"));
    service.add(2, details(2, R"({"childIds": [3, 4]})", "multi_sport"));
    service.add(3, details(3, "null"));
    service.add(4, details(4, "null"));
    service.add(5, details(5, "null"));
    std::vector<Json> page = {summary(1, "multi_sport")};
    fetch_multisports(page, service.caller(), args_, util::write_to_file);
    EXPECT_EQ(ids_of(page), (std::vector<long long>{1, 2, 3, 4, 5}));
    EXPECT_FALSE(fs::exists(dir_ / "child_2.json"));  // verbosity 0
}

// The key route makes a listed activity's row from its summary; the mark
// tells it which entries are parts, whose summaries came from their details.
TEST_F(FetchMultisports, OnTheKeyRouteEachPartIsMarkedWithItsMultisportActivity) {
    for (const bool key_route : {true, false}) {
        SCOPED_TRACE(key_route ? "key route" : "password route");
        const service::Route route = key_route ? service::Route::key : service::Route::password;
        DetailsService service;
        service.add(1, details(1, R"({"childIds": [2, 5]})", "multi_sport"), route);
        service.add(2, details(2, R"({"childIds": [3]})", "multi_sport"), route);
        service.add(3, details(3, "null"), route);
        service.add(5, details(5, "null"), route);
        std::vector<Json> page = {summary(1, "multi_sport"), summary(9, "running")};
        args_.key_route = key_route;
        fetch_multisports(page, service.caller(), args_, util::write_to_file);
        ASSERT_EQ(ids_of(page), (std::vector<long long>{1, 2, 3, 5, 9}));
        const std::vector<Json> marks = {nullptr, 1, 2, 1, nullptr};
        for (std::size_t i = 0; i < page.size(); ++i) {
            const Json mark = page[i].value("parentId", Json(nullptr));
            EXPECT_EQ(mark, key_route ? marks[i] : Json(nullptr)) << i;
        }
    }
}

TEST_F(FetchMultisports, NoPartsWithoutChildIds) {
    // Four ways of having no parts: childIds missing, null or empty, and no metadata object at
    // all.
    for (const std::string metadata : {"{}", R"({"childIds": null})", R"({"childIds": []})", "null"}) {
        DetailsService service;
        service.add(1, details(1, metadata, "multi_sport"));
        std::vector<Json> page = {summary(1, "multi_sport"), summary(2, nullptr)};
        // Entry 2 now has a type object without a typeKey, and entry 3 has no type object. Neither
        // may fail or cause a request, so the one request is that for activity 1.
        page[1]["activityType"] = Json::object();
        page.push_back(summary(3, nullptr));
        fetch_multisports(page, service.caller(), args_, util::write_to_file);
        EXPECT_EQ(ids_of(page), (std::vector<long long>{1, 2, 3})) << metadata;
        EXPECT_EQ(service.urls.size(), 1U) << metadata;
    }
}

// An empty text becomes null, as with description and the event's typeKey, and so does the typeId
// 0; a duration of 0 and an elevationCorrected of false are kept. Values the details lack, such as
// averageHR, are written as null, and members outside the table, such as extra, are dropped.
TEST(CopyDetailsToSummary, TakesTheTableMembersInOrder) {
    const Json details = Json::parse(R"({
        "activityId": 7, "activityName": "Swim", "description": "",
        "activityTypeDTO": {"typeId": 0, "typeKey": "open_water_swimming", "parentTypeId": 26},
        "eventType": {"typeKey": ""},
        "summaryDTO": {"startTimeLocal": "2020-06-02 07:05:09", "duration": 0, "distance": 1500.0,
                       "maxHR": null, "averageSpeed": 1.1, "extra": 1},
        "metadataDTO": {"elevationCorrected": false}})");
    Json summary = Json::object();
    copy_details_to_summary(summary, details);
    // Comparing the dumped text also fixes the order of the members: averageSpeed comes before
    // maxHR here, although the details hold them the other way round.
    EXPECT_EQ(summary.dump(),
              R"({"activityId":7,"activityName":"Swim","description":null,)"
              R"("activityType":{"typeId":null,"typeKey":"open_water_swimming","parentTypeId":26},)"
              R"("eventType":{"typeKey":null},"startTimeLocal":"2020-06-02 07:05:09","startTimeGMT":null,)"
              R"("duration":0,"distance":1500.0,"averageSpeed":1.1,"maxHR":null,"averageHR":null,)"
              R"("elevationCorrected":false})");
}

TEST(CopyDetailsToSummary, MissingTypeObjectsGiveNulls) {
    // activityTypeDTO and metadataDTO are null and eventType is missing; neither form may make the
    // copy fail, and the duration must still come through.
    const Json details = Json::parse(R"({"activityId": 7, "activityName": "X", "activityTypeDTO": null,
                                         "summaryDTO": {"duration": 5.5}, "metadataDTO": null})");
    Json summary = Json::object();
    copy_details_to_summary(summary, details);
    EXPECT_TRUE(summary["activityType"]["typeKey"].is_null());
    EXPECT_TRUE(summary["eventType"]["typeKey"].is_null());
    EXPECT_TRUE(summary["elevationCorrected"].is_null());
    EXPECT_EQ(summary["duration"], 5.5);
}

}  // namespace
}  // namespace kestrix::catalogue
