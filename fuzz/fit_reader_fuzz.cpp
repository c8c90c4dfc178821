// libFuzzer target for fit::read_fit and the GPX and TCX made from what it
// reads. Build and run (clang, not part of CTest; extra arguments go to
// libFuzzer):
//   scripts/fuzz-fit -max_total_time=600
// It checks that no input crashes the reader or the writers, and that what
// they give stays within the bounds the reader promises: at most one record
// per two bytes of input, no more laps than the reader's cap, and an output
// linear in the input's size.

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <string_view>

#include "fit/heart_rate_merge.hpp"
#include "fit/reader.hpp"
#include "tracks/fit_track.hpp"
#include "tracks/gpx_from_fit.hpp"
#include "tracks/tcx_from_fit.hpp"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    using namespace kestrix;  // NOLINT(google-build-using-namespace)
    const std::string_view bytes(reinterpret_cast<const char*>(data), size);
    fit::Reading reading = fit::read_fit(bytes);
    if (reading.outcome == fit::Outcome::refused && !reading.activity.records.empty()) __builtin_trap();
    if (reading.activity.records.size() > size / 2) __builtin_trap();
    // A lap message can be as short as its header byte; what bounds the
    // laps' memory is the reader's cap.
    if (reading.activity.laps.size() > std::min(size, fit::MAX_LAPS)) __builtin_trap();
    fit::merge_heart_rates(reading.activity);
    tracks::TrackFacts facts{"Run", "running", tracks::TrackSport::running, 1781170200};
    const std::string gpx = tracks::gpx_from_fit(reading.activity, facts);
    facts.sport = tracks::TrackSport::cycling;
    const std::string tcx = tracks::tcx_from_fit(reading.activity, facts);
    // Each record is at most one point in GPX and two trackpoints in TCX, of bounded size.
    if (gpx.size() > 2048 + 700 * reading.activity.records.size()) __builtin_trap();
    const std::size_t laps = reading.activity.laps.size() + 1;
    if (tcx.size() > 4096 + 1400 * reading.activity.records.size() + 1200 * laps) __builtin_trap();
    return 0;
}
