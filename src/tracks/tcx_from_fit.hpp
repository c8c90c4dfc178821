#pragma once
// A TCX (TrainingCenterDatabase v2) file made from an activity's FIT file, as
// the service makes it.

#include <cstddef>
#include <string>
#include <vector>

#include "fit/activity.hpp"
#include "tracks/fit_track.hpp"

namespace kestrix::tracks {

// The FIT laps, or when the file has none (a download cut short: the laps
// come last) one lap made from the records: their first time, the time they
// span, the last distance, the highest speed, the mean and highest heart
// rate.
std::vector<fit::Lap> laps_or_one(const fit::Activity& activity);
std::vector<fit::Lap> laps_or_one(const TrackSource& source);

// The service's TCX layout: one Activity (Sport Running, Biking or Other by
// the summary's type; Id the summary's start), one Lap per FIT lap with its
// totals (the heart rates it lacks from its records: LapHeartRates) and,
// as Trackpoints, every record from the lap's start to the next lap's start,
// both ends included (the first lap takes the records before it, the last
// those after it), so that the records on a boundary are in both laps, and
// no record is in more than two; a record without a speed gets the one
// derived from its distance (DerivedSpeeds); then the device as Creator
// (its name from a table of products, else the product number) and the
// service as Author. Numbers are the shortest texts that read back as the
// same double; heart rates, cadences and calories are whole numbers. An
// activity with neither laps nor records gives no Lap, which the schema
// requires: the caller keeps the original instead.
std::string tcx_from_fit(const fit::Activity& activity, const TrackFacts& facts);

// The same, written piece by piece to the sink as it is made: the memory
// holds the laps and a window of the last records, not the file. A lap that
// goes back before the window (records at one time on a lap boundary, laps
// going back in time) starts a new pass over the records.
inline constexpr std::size_t LAP_WINDOW = 65536;
void write_tcx(const TrackSource& source, const TrackFacts& facts, const TextSink& sink,
               std::size_t window = LAP_WINDOW);

}  // namespace kestrix::tracks
