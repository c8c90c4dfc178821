#include "export/fit_derived.hpp"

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

}  // namespace kestrix::exporter
