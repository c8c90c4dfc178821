#include "local/matching.hpp"

#include <gtest/gtest.h>

namespace kestrix::local {
namespace {

constexpr std::int64_t T = 1781170200;

FoundFile file_at(std::int64_t start, std::optional<std::int64_t> length) {
    FoundFile file;
    file.start = start;
    file.length = length;
    return file;
}

struct Case {
    const char* name;
    std::vector<Listed> listed;
    std::vector<FoundFile> files;
    std::vector<std::pair<std::size_t, std::size_t>> expected;  // (listed, file)
};

TEST(Match, TiesEachActivityToOneFileByStartAndLength) {
    const Case cases[] = {
        {"the same start and length", {{"1", T, 3600}}, {file_at(T, 3600)}, {{0, 0}}},
        {"the service's start cut to the minute", {{"1", T, 3600}}, {file_at(T + 23, 3598)}, {{0, 0}}},
        {"starts 120 s apart", {{"1", T, 600}}, {file_at(T - 120, 600)}, {{0, 0}}},
        {"starts 121 s apart", {{"1", T, 600}}, {file_at(T + 121, 600)}, {}},
        {"lengths 60 s apart", {{"1", T, 600}}, {file_at(T, 660)}, {{0, 0}}},
        {"lengths 61 s apart in a short activity", {{"1", T, 600}}, {file_at(T, 661)}, {}},
        {"lengths 5 % apart in a long one", {{"1", T, 10000}}, {file_at(T, 10500)}, {{0, 0}}},
        {"lengths more than 5 % apart", {{"1", T, 10000}}, {file_at(T, 10530)}, {}},
        {"a file without length: the start decides",
         {{"1", T, 600}},
         {file_at(T + 100, std::nullopt)},
         {{0, 0}}},
        {"an activity without length", {{"1", T, std::nullopt}}, {file_at(T, 9)}, {{0, 0}}},
        {"a file uploaded twice: the first of them",
         {{"1", T, 600}},
         {file_at(T, 600), file_at(T, 600)},
         {{0, 0}}},
        {"two files, the nearer wins",
         {{"1", T, 600}},
         {file_at(T + 50, 600), file_at(T + 10, 600)},
         {{0, 1}}},
        {"two activities, the nearer wins",
         {{"1", T, 600}, {"2", T + 60, 600}},
         {file_at(T + 55, 600)},
         {{1, 0}}},
        {"near-ties chained: nearest first, then the next",
         {{"1", T, 600}, {"2", T + 100, 600}},
         {file_at(T + 40, 600), file_at(T + 90, 600)},
         {{0, 0}, {1, 1}}},
        {"the nearest pair wins though the other then stays alone",
         {{"1", T, 600}, {"2", T + 100, 600}},
         {file_at(T + 60, 600), file_at(T - 60, 600)},
         {{0, 1}, {1, 0}}},
        {"nearest pair taken, the other activity left unmatched",
         {{"1", T, 600}, {"2", T + 100, 600}},
         {file_at(T + 90, 600)},
         {{1, 0}}},
        {"a length that rules out the nearer file",
         {{"1", T, 600}},
         {file_at(T + 1, 5000), file_at(T + 90, 610)},
         {{0, 1}}},
        {"files that match nothing", {{"1", T, 600}}, {file_at(T - 86400, 600), file_at(T + 86400, 600)}, {}},
        {"the list's order kept, whatever the starts' order",
         {{"3", T + 7200, 600}, {"2", T + 3600, 600}, {"1", T, 600}},
         {file_at(T, 600), file_at(T + 3600, 600), file_at(T + 7200, 600)},
         {{0, 2}, {1, 1}, {2, 0}}},
        {"a multisport file: its parent, not its first part of the same start",
         {{"part1", T, 1800}, {"parent", T, 5400}, {"part2", T + 1800, 3600}},
         {file_at(T, 5400)},
         {{1, 0}}},
        {"nothing listed", {}, {file_at(T, 600)}, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::vector<std::pair<std::size_t, std::size_t>> got;
        for (const Match& m : match(c.listed, c.files)) got.emplace_back(m.listed, m.file);
        EXPECT_EQ(got, c.expected);
    }
}

TEST(CanMatch, AsksStartsWithin120SecondsAndLengthsWithin60SecondsOr5Percent) {
    const Listed listed{"1", T, 3600};
    EXPECT_TRUE(can_match(listed, file_at(T + 120, 3600)));
    EXPECT_TRUE(can_match(listed, file_at(T - 120, 3600)));
    EXPECT_FALSE(can_match(listed, file_at(T + 121, 3600)));
    EXPECT_FALSE(can_match(listed, file_at(T - 121, 3600)));
    EXPECT_TRUE(can_match(listed, file_at(T, 3600 + 180)));
    EXPECT_FALSE(can_match(listed, file_at(T, 3600 + 190)));
    EXPECT_TRUE(can_match({"1", T, 600}, file_at(T, 540)));
    EXPECT_FALSE(can_match({"1", T, 600}, file_at(T, 539)));
}

TEST(Match, NeverTiesOneFileOrOneActivityTwice) {
    // Ten activities and ten files all within the tolerance of one another.
    std::vector<Listed> listed;
    std::vector<FoundFile> files;
    for (int i = 0; i < 10; ++i) {
        listed.push_back({std::to_string(i), T + i * 7, 600});
        files.push_back(file_at(T + 60 - i * 5, 600));
    }
    const auto matches = match(listed, files);
    EXPECT_EQ(matches.size(), 10U);
    std::vector<int> listed_seen(10);
    std::vector<int> files_seen(10);
    for (const Match& m : matches) {
        ++listed_seen[m.listed];
        ++files_seen[m.file];
    }
    EXPECT_EQ(listed_seen, std::vector<int>(10, 1));
    EXPECT_EQ(files_seen, std::vector<int>(10, 1));
}

TEST(ListedFromSummary, TakesIdStartAndLengthFromTheList) {
    struct Row {
        const char* json;
        std::optional<Listed> expected;
    };
    const Row rows[] = {
        {R"({"activityId": 42, "beginTimestamp": 1781170200999, "elapsedDuration": 3600.6, "duration": 10})",
         Listed{"42", T, 3601}},
        {R"({"activityId": 42, "startTimeGMT": "2026-06-11 09:30:00", "duration": 12.4})",
         Listed{"42", T, 12}},
        {R"({"activityId": "43", "beginTimestamp": 1781170200000})", Listed{"43", T, std::nullopt}},
        {R"({"activityId": 42, "startTimeGMT": "yesterday"})", std::nullopt},
        {R"({"activityId": 42})", std::nullopt},
        {R"({"beginTimestamp": 1781170200000})", std::nullopt},
        {R"([1, 2])", std::nullopt},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.json);
        const auto got = listed_from_summary(Json::parse(row.json));
        ASSERT_EQ(got.has_value(), row.expected.has_value());
        if (!got) continue;
        EXPECT_EQ(got->id, row.expected->id);
        EXPECT_EQ(got->start, row.expected->start);
        EXPECT_EQ(got->length, row.expected->length);
    }
}

}  // namespace
}  // namespace kestrix::local
