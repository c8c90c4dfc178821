#include <gtest/gtest.h>

#include <cmath>
#include <optional>
#include <string>
#include <vector>

#include "fit/heart_rate_merge.hpp"

namespace kestrix::fit {
namespace {

constexpr std::uint32_t T = 1000000000;  // a FIT time
constexpr double TD = T;

struct MergeCase {
    std::string name;
    std::vector<HeartBeat> beats;
    std::vector<std::uint32_t> record_times;      // records without a heart rate, in file order
    std::vector<std::optional<int>> heart_rates;  // what each gets
};

std::vector<std::optional<int>> merged(const MergeCase& c) {
    Activity activity;
    activity.beats = c.beats;
    for (const auto time : c.record_times) activity.records.push_back(Record{.time = time});
    merge_heart_rates(activity);
    std::vector<std::optional<int>> rates;
    for (const auto& record : activity.records) {
        rates.push_back(record.holds(Record::has_heart_rate) ? std::optional<int>(record.heart_rate)
                                                             : std::nullopt);
    }
    return rates;
}

TEST(MergeHeartRates, EachRecordTakesTheBeatsOfItsSpanAndGapsAreFilled) {
    const std::vector<MergeCase> cases = {
        {"the mean of the beats after the record before, up to the record's own time",
         {{T - 0.5, 100}, {T, 110}, {T + 0.5, 112}, {T + 1, 114}, {T + 2, 121}},
         {T, T + 1, T + 2},
         {105, 113, 121}},
        {"the first record's span is the second up to its time",
         {{T - 1.5, 90}, {T - 1, 91}, {T - 0.25, 100}},
         {T},
         {100}},
        {"a half is rounded away from zero", {{T + 0.5, 100}, {T + 1, 101}}, {T, T + 1}, {std::nullopt, 101}},
        {"a gap in the strap's data takes the last beat before it",
         {{T, 120}, {T + 4, 130}},
         {T, T + 1, T + 2, T + 3, T + 4},
         {120, 120, 120, 120, 130}},
        {"before the first beat and after the last there is none",
         {{T + 2, 120}, {T + 3, 124}},
         {T, T + 1, T + 2, T + 3, T + 4, T + 5},
         {std::nullopt, std::nullopt, 120, 124, std::nullopt, std::nullopt}},
        {"beats out of order are taken in time order",
         {{T + 2, 130}, {T + 1, 110}, {T + 1.5, 120}, {T, 100}},
         {T, T + 1, T + 2},
         {100, 110, 125}},
        {"records going back and forth: a span back in time is the second before the record",
         {{T, 100}, {T + 1, 110}, {T + 2, 120}, {T + 3, 130}},
         {T + 3, T + 1, T + 3, T, T + 2},
         {130, 110, 125, 100, 115}},
        {"no beats: nothing changes", {}, {T, T + 1}, {std::nullopt, std::nullopt}},
        {"a record at time 0 has the span before it", {{0, 80}}, {0}, {80}},
    };
    for (const auto& c : cases) EXPECT_EQ(merged(c), c.heart_rates) << c.name;
}

TEST(MergeHeartRates, RecordsWithTheirOwnHeartRateKeepIt) {
    Activity activity;
    activity.beats = {{T, 100}, {T + 1, 110}};
    activity.records = {Record{.time = T, .has = Record::has_heart_rate, .heart_rate = 150},
                        Record{.time = T + 1}};
    merge_heart_rates(activity);
    EXPECT_EQ(activity.records[0].heart_rate, 150);
    EXPECT_EQ(activity.records[1].heart_rate, 110);
}

TEST(MergeHeartRates, SpansAskedInAnyOrderGiveTheSameRates) {
    std::vector<HeartBeat> beats;
    for (int i = 0; i < 400; ++i) beats.push_back({T + i * 0.25, static_cast<std::uint8_t>(60 + i % 100)});
    const HeartRateMerge merge(beats);
    // (from, until] against a plain count over every beat.
    for (int from = -2; from < 102; from += 3) {
        for (int until = from + 1; until < from + 7; ++until) {
            double sum = 0;
            int count = 0;
            for (const auto& beat : beats) {
                if (beat.time > TD + from && beat.time <= TD + until) {
                    sum += beat.bpm;
                    ++count;
                }
            }
            const std::optional<std::uint8_t> expected =
                count > 0 ? std::optional<std::uint8_t>(static_cast<std::uint8_t>(std::lround(sum / count)))
                : (from >= 0 && until < 100)
                    ? std::optional<std::uint8_t>(beats[static_cast<std::size_t>(from * 4)].bpm)
                    : std::nullopt;
            EXPECT_EQ(merge.rate(TD + from, TD + until), expected) << from << " " << until;
        }
    }
}

}  // namespace
}  // namespace kestrix::fit
