#pragma once
// What the GPX and TCX writers share when they render a FIT file: the three
// facts the service adds from the activity summary, the sport they choose
// the file's form by, the times as texts, XML text, the pieces the text goes
// out in, and the records pass by pass.

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "fit/activity.hpp"
#include "fit/heart_rate_merge.hpp"
#include "util/file_writer.hpp"
#include "util/json.hpp"

namespace kestrix::tracks {

enum class TrackSport { running, cycling, swimming, other };

struct TrackFacts {
    std::string name;      // activityName; empty when null
    std::string type_key;  // activityType.typeKey
    TrackSport sport = TrackSport::other;
    std::optional<std::int64_t> start;  // startTimeGMT, seconds since 1970
};

// The summary's activityName, activityType (typeKey; the sport is running
// for the key "running" or a parent type 1, cycling for "cycling" or parent 2,
// swimming for "swimming" or parent 26) and startTimeGMT
// ("YYYY-MM-DD HH:MM:SS", a "T" allowed, any fraction dropped). Absent or
// unusable members give the empty text, other and none.
TrackFacts track_facts(const Json& summary);

// "YYYY-MM-DDTHH:MM:SS.000Z" for whole seconds since 1970.
std::string utc_text(std::int64_t unix_seconds);
void append_utc_text(std::string& out, std::int64_t unix_seconds);

// The FIT times of one activity as seconds since 1970. Times counted from
// the device's power-on are placed by the file's timestamp correlation, or
// failing that so that the first such record falls on the summary's start.
class FitClock {
public:
    FitClock(const fit::Activity& activity, std::optional<std::int64_t> summary_start);
    // The same from what the clock needs of the records: the time of the
    // first that counts from the power-on, if any.
    FitClock(std::optional<std::int64_t> system_time_offset, std::optional<std::uint32_t> first_relative_time,
             std::optional<std::int64_t> summary_start);
    std::int64_t unix_time(std::uint32_t fit_time) const;

private:
    std::int64_t relative_shift_ = 0;
};

// Where a file's text goes, piece by piece.
using TextSink = util::PieceSink;

// A file's text made in pieces: the writers append to text(), and each full
// piece goes to the sink, so that only one piece is ever held.
class PieceText {
public:
    explicit PieceText(const TextSink& sink) : sink_(sink) { text_.reserve(PIECE + PIECE / 4); }
    std::string& text() { return text_; }
    void flush_if_full() {
        if (text_.size() >= PIECE) flush();
    }
    void flush() {
        if (!text_.empty()) sink_(text_);
        text_.clear();
    }

private:
    static constexpr std::size_t PIECE = std::size_t{256} << 10;
    const TextSink& sink_;
    std::string text_;
};

// The text with &, < and > escaped (and " in attributes), and the control
// characters that XML 1.0 cannot hold dropped.
void append_xml_text(std::string& out, std::string_view text, bool attribute = false);

// The records of one activity as the GPX and TCX writers take them: pass
// after pass, in file order or in time order, each pass from the first
// record. Kept in memory, or read again from the FIT file for every pass, so
// that the memory does not grow with the records: the file's bytes are
// already held, and reading them again costs less than writing their text.
// What a first reading notes of the records: how many, and the records
// themselves while they are few (MEMORY_RECORDS, 8 MiB), since then reading
// them again for every pass would cost more than holding them.
struct RecordCount {
    static constexpr std::size_t MEMORY_RECORDS = 262144;

    std::size_t records = 0;
    std::size_t positions = 0;
    std::optional<std::uint32_t> first_relative_time;  // the first counted from the power-on
    std::vector<fit::Record> kept;                     // every record, when they are few
    std::size_t expected = 0;                          // records to make room for at first

    void add(const fit::Record& record);
};

// Takes one record of a pass; false when the pass may end.
using RecordVisit = std::function<bool(const fit::Record&)>;

class TrackSource {
public:
    // The activity's own records (their heart rates merged already), which
    // must outlive the source.
    TrackSource(const fit::Activity& activity, std::optional<std::int64_t> summary_start);

    // The records of `fit`, with the strap's heart rates merged onto them:
    // those `count` kept, else read again for every pass; `activity` is its
    // reading without the records (laps, beats, device).
    TrackSource(std::string_view fit, fit::Activity activity, RecordCount count,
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

}  // namespace kestrix::tracks
