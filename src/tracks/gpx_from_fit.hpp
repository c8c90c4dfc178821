#pragma once
// A GPX 1.1 file made from an activity's FIT file, as the service makes it.

#include <string>

#include "fit/activity.hpp"
#include "tracks/fit_track.hpp"

namespace kestrix::tracks {

// The service's GPX layout: metadata with the summary's start, one track
// named and typed from the summary, one segment holding a point for every
// record with a position, in file order: lat/lon (gpx_number of the degrees),
// ele (of the float altitude), time, and the TrackPointExtension's atemp, hr
// and cad when the record has them (a cadence of 0 included). No position at
// all gives an empty segment.
std::string gpx_from_fit(const fit::Activity& activity, const TrackFacts& facts);

// The same, written piece by piece to the sink as it is made.
void write_gpx(const TrackSource& source, const TrackFacts& facts, const TextSink& sink);

// The exact decimal expansion of a position or altitude as the GPX holds it:
// every digit, without ".0" for a whole number ("237", "147.1999969482421875").
std::string gpx_number(double value);
void append_gpx_number(std::string& out, double value);

// Degrees of a FIT position in semicircles: the value the service expands.
double degrees(std::int32_t semicircles);

}  // namespace kestrix::tracks
