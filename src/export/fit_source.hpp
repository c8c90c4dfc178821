#pragma once
// The records of one activity as the GPX and TCX writers take them: pass
// after pass, in file order or in time order, each pass from the first
// record. Kept in memory, or read again from the FIT file for every pass, so
// that the memory does not grow with the records: the file's bytes are
// already held, and reading them again costs less than writing their text.

#include <cstddef>
#include <cstdint>
#include <functional>
#include <optional>
#include <string_view>
#include <vector>

#include "export/fit_track.hpp"
#include "fit/activity.hpp"
#include "fit/heart_rate_merge.hpp"

namespace kestrix::exporter {

// What a first reading notes of the records it does not keep.
struct RecordCount {
    std::size_t records = 0;
    std::size_t positions = 0;
    std::optional<std::uint32_t> first_relative_time;  // the first counted from the power-on

    void add(const fit::Record& record);
};

// Takes one record of a pass; false when the pass may end.
using RecordVisit = std::function<bool(const fit::Record&)>;

class TrackSource {
public:
    // The activity's own records (their heart rates merged already), which
    // must outlive the source.
    TrackSource(const fit::Activity& activity, std::optional<std::int64_t> summary_start);

    // The records of `fit` read again for every pass, with the strap's heart
    // rates merged onto them; `activity` is its reading without the records
    // (laps, beats, device), which `count` noted.
    TrackSource(std::string_view fit, fit::Activity activity, const RecordCount& count,
                std::optional<std::int64_t> summary_start);

    const fit::Activity& activity() const { return *activity_; }
    const FitClock& clock() const { return clock_; }
    std::size_t size() const { return size_; }

    void in_file_order(const RecordVisit& visit) const;

    // Records at the same time keep their file order. Records of a file that
    // are out of time order are read once into memory and sorted there (the
    // output caps bound how many).
    void in_time_order(const RecordVisit& visit) const;

private:
    bool sorted() const;

    std::string_view fit_;
    std::optional<fit::Activity> owned_;
    const fit::Activity* activity_;
    FitClock clock_;
    std::size_t size_;
    std::optional<fit::HeartRateMerge> merge_;
    mutable const std::vector<fit::Record>* records_ = nullptr;  // in memory, when they are
    mutable std::vector<fit::Record> loaded_;
    mutable std::optional<std::vector<std::uint32_t>> order_;  // the time order, when not the file's
};

}  // namespace kestrix::exporter
