#pragma once
// Values that the service's TCX holds where the FIT file has none, computed
// from the records as the service does.

#include <cstddef>
#include <cstdint>
#include <vector>

#include "export/fit_track.hpp"
#include "fit/activity.hpp"

namespace kestrix::exporter {

struct DerivedSpeed {
    std::size_t position = 0;  // in the time order
    double speed = 0;          // m/s
};

// The speeds of the records that have none, for the records taken in `order`
// (their indices in time order), by ascending position: the distance covered
// since the previous record with a distance, over the seconds between them.
// None for a record without a distance, for the first record with one, where
// no time passed, or where the distance went down.
std::vector<DerivedSpeed> derived_speeds(const std::vector<fit::Record>& records,
                                         const std::vector<std::uint32_t>& order, const FitClock& clock);

// The lap with the heart rates its FIT lap lacks taken from its records
// (`order` from begin to end): the mean rounded half away from zero and the
// highest. A lap with both, or whose records have no heart rate, stays as it is.
fit::Lap with_heart_rates(fit::Lap lap, const std::vector<fit::Record>& records,
                          const std::vector<std::uint32_t>& order, std::size_t begin, std::size_t end);

}  // namespace kestrix::exporter
