#include "fit/heart_rate_merge.hpp"

#include <algorithm>
#include <cmath>

namespace kestrix::fit {

HeartRateMerge::HeartRateMerge(std::vector<HeartBeat> beats) : beats_(std::move(beats)) {
    const auto earlier = [](const HeartBeat& a, const HeartBeat& b) { return a.time < b.time; };
    if (!std::is_sorted(beats_.begin(), beats_.end(), earlier))
        std::stable_sort(beats_.begin(), beats_.end(), earlier);
    sums_.reserve(beats_.size() + 1);
    sums_.push_back(0);
    for (const auto& beat : beats_) sums_.push_back(sums_.back() + beat.bpm);
}

std::optional<std::uint8_t> HeartRateMerge::rate(double from, double until) const {
    const auto after = [this](double time) {
        return static_cast<std::size_t>(
            std::upper_bound(beats_.begin(), beats_.end(), time,
                             [](double t, const HeartBeat& beat) { return t < beat.time; }) -
            beats_.begin());
    };
    const std::size_t first = after(from);
    const std::size_t end = std::max(first, after(until));
    if (end > first) {
        const auto mean = static_cast<double>(sums_[end] - sums_[first]) / static_cast<double>(end - first);
        return static_cast<std::uint8_t>(std::lround(mean));
    }
    if (first > 0 && end < beats_.size()) return beats_[first - 1].bpm;
    return std::nullopt;
}

void HeartRateCursor::apply(Record& record) {
    const std::uint32_t until = record.time;
    const double from = previous_ && *previous_ <= until ? *previous_ : until - 1.0;
    previous_ = until;
    if (record.holds(Record::has_heart_rate) || merge_.empty()) return;
    if (const auto bpm = merge_.rate(from, until)) {
        record.heart_rate = *bpm;
        record.has |= Record::has_heart_rate;
    }
}

void merge_heart_rates(Activity& activity) {
    if (activity.beats.empty()) return;
    const HeartRateMerge merge(activity.beats);
    HeartRateCursor cursor(merge);
    for (auto& record : activity.records) cursor.apply(record);
}

}  // namespace kestrix::fit
