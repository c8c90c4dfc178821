#include "fit/heart_rate_merge.hpp"

#include <algorithm>
#include <cmath>

namespace kestrix::fit {

void merge_heart_rates(Activity& activity) {
    auto& beats = activity.beats;
    if (beats.empty()) return;
    const auto earlier = [](const HeartBeat& a, const HeartBeat& b) { return a.time < b.time; };
    if (!std::is_sorted(beats.begin(), beats.end(), earlier))
        std::stable_sort(beats.begin(), beats.end(), earlier);

    std::size_t next = 0;
    double previous = -1;
    for (auto& record : activity.records) {
        const double until = record.time;
        const double from = previous < 0 || previous > until ? until - 1 : previous;
        previous = until;
        // Records out of time order start their search again from the beginning.
        if (next > 0 && beats[next - 1].time > from) {
            next = static_cast<std::size_t>(
                std::upper_bound(beats.begin(), beats.end(), HeartBeat{from, 0}, earlier) - beats.begin());
        }
        while (next < beats.size() && beats[next].time <= from) ++next;
        double sum = 0;
        std::size_t count = 0;
        while (next < beats.size() && beats[next].time <= until) {
            sum += beats[next].bpm;
            ++count;
            ++next;
        }
        if (count == 0 || record.holds(Record::has_heart_rate)) continue;
        record.heart_rate = static_cast<std::uint8_t>(std::lround(sum / static_cast<double>(count)));
        record.has |= Record::has_heart_rate;
    }
}

}  // namespace kestrix::fit
