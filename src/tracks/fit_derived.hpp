#pragma once
// Values that the service's TCX holds where the FIT file has none, computed
// from the records as the service does, one record after the other.

#include <cstdint>
#include <optional>

#include "fit/activity.hpp"
#include "tracks/fit_track.hpp"

namespace kestrix::tracks {

// The speeds of the records that have none, given the records in time order:
// the distance covered since the previous record with a distance, over the
// seconds between them. None for a record without a distance, for the first
// record with one, where no time passed, or where the distance went down.
class DerivedSpeeds {
public:
    explicit DerivedSpeeds(const FitClock& clock) : clock_(clock) {}
    std::optional<double> next(const fit::Record& record);

private:
    const FitClock& clock_;
    std::optional<fit::Record> previous_;  // the last record with a distance
};

// A lap's heart rates from its records, for a lap whose FIT lap lacks them:
// the mean rounded half away from zero and the highest. A lap with both, or
// whose records have no heart rate, stays as it is.
class LapHeartRates {
public:
    void add(const fit::Record& record);
    fit::Lap completed(fit::Lap lap) const;

private:
    std::uint64_t sum_ = 0;
    std::uint64_t count_ = 0;
    std::uint8_t highest_ = 0;
};

}  // namespace kestrix::tracks
