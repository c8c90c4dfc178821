#include "export/fit_derived.hpp"

#include <algorithm>
#include <cmath>

namespace kestrix::exporter {

std::vector<DerivedSpeed> derived_speeds(const std::vector<fit::Record>& records,
                                         const std::vector<std::uint32_t>& order, const FitClock& clock) {
    std::vector<DerivedSpeed> speeds;
    const fit::Record* previous = nullptr;  // the last record with a distance
    for (std::size_t i = 0; i < order.size(); ++i) {
        const fit::Record& record = records[order[i]];
        if (!record.holds(fit::Record::has_distance)) continue;
        if (previous && !record.holds(fit::Record::has_speed)) {
            const std::int64_t seconds = clock.unix_time(record.time) - clock.unix_time(previous->time);
            const double metres = double{record.distance} - double{previous->distance};
            if (seconds > 0 && metres >= 0) speeds.push_back({i, metres / static_cast<double>(seconds)});
        }
        previous = &record;
    }
    return speeds;
}

fit::Lap with_heart_rates(fit::Lap lap, const std::vector<fit::Record>& records,
                          const std::vector<std::uint32_t>& order, std::size_t begin, std::size_t end) {
    if (lap.avg_heart_rate && lap.max_heart_rate) return lap;
    std::uint64_t sum = 0;
    std::uint64_t count = 0;
    std::uint8_t highest = 0;
    for (std::size_t i = begin; i < end; ++i) {
        const fit::Record& record = records[order[i]];
        if (!record.holds(fit::Record::has_heart_rate)) continue;
        sum += record.heart_rate;
        ++count;
        highest = std::max(highest, record.heart_rate);
    }
    if (count == 0) return lap;
    if (!lap.avg_heart_rate) {
        lap.avg_heart_rate =
            static_cast<std::uint8_t>(std::lround(static_cast<double>(sum) / static_cast<double>(count)));
    }
    if (!lap.max_heart_rate) lap.max_heart_rate = highest;
    return lap;
}

}  // namespace kestrix::exporter
