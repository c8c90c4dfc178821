#pragma once
// Putting a heart-rate strap's stored beats onto the records that lack a heart
// rate (pool swims: the watch records none under water).

#include <cstdint>
#include <optional>
#include <vector>

#include "fit/activity.hpp"

namespace kestrix::fit {

// The strap's beats in time order with their running sums, so that the
// beats of any span are found by two binary searches, whatever the order in
// which the records ask: the time is (records + beats) x log(beats).
class HeartRateMerge {
public:
    explicit HeartRateMerge(std::vector<HeartBeat> beats);

    // The heart rate of the span (from, until]: the rounded mean of its
    // beats. A span without a beat inside the strap's data (a beat at or
    // before `from` and one after `until`) is a gap in what the strap stored,
    // and takes the last beat before it, as Garmin's published merge fills
    // such gaps; before the first beat and after the last there is none.
    std::optional<std::uint8_t> rate(double from, double until) const;

    bool empty() const { return beats_.empty(); }

private:
    std::vector<HeartBeat> beats_;
    std::vector<std::uint64_t> sums_;  // sums_[i]: the bpm of the first i beats
};

// Gives each record in file order its heart rate: a record without one gets
// the rate of the span after the record before it up to its own time (the
// first record, and one whose time goes back, the second up to its time).
// Records with a heart rate stay as they are.
class HeartRateCursor {
public:
    explicit HeartRateCursor(const HeartRateMerge& merge) : merge_(merge) {}
    void apply(Record& record);

private:
    const HeartRateMerge& merge_;
    std::optional<std::uint32_t> previous_;
};

// The same for every record of the activity.
void merge_heart_rates(Activity& activity);

}  // namespace kestrix::fit
