#include "tracks/fit_derived.hpp"

#include <algorithm>
#include <cmath>

namespace kestrix::tracks {

std::optional<double> DerivedSpeeds::next(const fit::Record& record) {
    if (!record.holds(fit::Record::has_distance)) return std::nullopt;
    std::optional<double> speed;
    if (previous_ && !record.holds(fit::Record::has_speed)) {
        const std::int64_t seconds = clock_.unix_time(record.time) - clock_.unix_time(previous_->time);
        const double metres = double{record.distance} - double{previous_->distance};
        if (seconds > 0 && metres >= 0) speed = metres / static_cast<double>(seconds);
    }
    previous_ = record;
    return speed;
}

void LapHeartRates::add(const fit::Record& record) {
    if (!record.holds(fit::Record::has_heart_rate)) return;
    sum_ += record.heart_rate;
    ++count_;
    highest_ = std::max(highest_, record.heart_rate);
}

fit::Lap LapHeartRates::completed(fit::Lap lap) const {
    if ((lap.avg_heart_rate && lap.max_heart_rate) || count_ == 0) return lap;
    if (!lap.avg_heart_rate) {
        lap.avg_heart_rate =
            static_cast<std::uint8_t>(std::lround(static_cast<double>(sum_) / static_cast<double>(count_)));
    }
    if (!lap.max_heart_rate) lap.max_heart_rate = highest_;
    return lap;
}

}  // namespace kestrix::tracks
