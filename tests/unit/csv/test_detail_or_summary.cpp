/*
 * Checks how from_activities_or_detail picks one value out of two JSON texts, the activity summary
 * and its details. One table-driven test parses both and compares the optional result.
 */
#include <gtest/gtest.h>

#include <optional>
#include <vector>

#include "csv/detail_or_summary.hpp"

namespace kestrix::csv {
namespace {

// 0.0 counts as missing, like null or an absent key: 1.5 in the summary beats 0.0 in the details,
// and 0.0 in both gives nothing.
TEST(FromActivitiesOrDetail, PrefersTheDetailsThenTheSummary) {
    struct Case {
        const char* name;
        const char* summary;
        const char* details;
        std::optional<Json> expected;
    };
    const std::vector<Case> cases = {
        {"details first", R"({"lat": 1.5})", R"({"summaryDTO": {"lat": 2.5}})", Json(2.5)},
        {"details hold 0.0", R"({"lat": 1.5})", R"({"summaryDTO": {"lat": 0.0}})", Json(1.5)},
        {"both hold 0.0 (the equator)", R"({"lat": 0.0})", R"({"summaryDTO": {"lat": 0.0}})", std::nullopt},
        {"details lack the key", R"({"lat": -3})", R"({"summaryDTO": {"x": 1}})", Json(-3)},
        {"container null", R"({"lat": 4})", R"({"summaryDTO": null})", Json(4)},
        {"container empty", R"({"lat": 4})", R"({"summaryDTO": {}})", Json(4)},
        {"no container", R"({"lat": 4})", R"({})", Json(4)},
        {"details null", R"({"lat": 4})", "null", Json(4)},
        {"neither", R"({})", R"({"summaryDTO": {"lat": null}})", std::nullopt},
        {"summary null", "null", R"({"summaryDTO": {"lat": 8}})", Json(8)},
    };
    for (const auto& c : cases) {
        const auto got =
            from_activities_or_detail("lat", Json::parse(c.summary), Json::parse(c.details), "summaryDTO");
        // Presence is settled first, because c.expected is dereferenced below.
        ASSERT_EQ(got.has_value(), c.expected.has_value()) << c.name;
        if (got) {
            EXPECT_EQ(*got, *c.expected) << c.name;
            // Json equality compares numbers across kinds, so -3 would equal -3.0 in the check
            // above.
            EXPECT_EQ(got->is_number_float(), c.expected->is_number_float()) << c.name;  // kind kept
        }
    }
}

}  // namespace
}  // namespace kestrix::csv
