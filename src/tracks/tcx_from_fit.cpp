#include "tracks/tcx_from_fit.hpp"

#include <algorithm>
#include <cmath>
#include <limits>
#include <numeric>

#include "tracks/fit_derived.hpp"
#include "tracks/fit_products.hpp"
#include "tracks/gpx_from_fit.hpp"
#include "util/number_text.hpp"

namespace kestrix::tracks {

namespace {

constexpr std::string_view HEAD =
    "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
    "<TrainingCenterDatabase\n"
    "  xsi:schemaLocation=\"http://www.garmin.com/xmlschemas/TrainingCenterDatabase/v2 "
    "http://www.garmin.com/xmlschemas/TrainingCenterDatabasev2.xsd\"\n"
    "  xmlns:ns5=\"http://www.garmin.com/xmlschemas/ActivityGoals/v1\"\n"
    "  xmlns:ns3=\"http://www.garmin.com/xmlschemas/ActivityExtension/v2\"\n"
    "  xmlns:ns2=\"http://www.garmin.com/xmlschemas/UserProfile/v2\"\n"
    "  xmlns=\"http://www.garmin.com/xmlschemas/TrainingCenterDatabase/v2\"\n"
    "  xmlns:xsi=\"http://www.w3.org/2001/XMLSchema-instance\" "
    "xmlns:ns4=\"http://www.garmin.com/xmlschemas/ProfileExtension/v1\">\n"
    "  <Activities>\n";

constexpr std::string_view AUTHOR =
    "  <Author xsi:type=\"Application_t\">\n"
    "    <Name>Connect Api</Name>\n"
    "    <Build>\n"
    "      <Version>\n"
    "        <VersionMajor>0</VersionMajor>\n"
    "        <VersionMinor>0</VersionMinor>\n"
    "        <BuildMajor>0</BuildMajor>\n"
    "        <BuildMinor>0</BuildMinor>\n"
    "      </Version>\n"
    "    </Build>\n"
    "    <LangID>en</LangID>\n"
    "    <PartNumber>006-D2449-00</PartNumber>\n"
    "  </Author>\n"
    "</TrainingCenterDatabase>\n";

std::string_view sport_text(TrackSport sport) {
    switch (sport) {
        case TrackSport::running:
            return "Running";
        case TrackSport::cycling:
            return "Biking";
        default:
            return "Other";
    }
}

void open_element(std::string& out, std::string_view indent, std::string_view name) {
    out.append(indent).append("<").append(name).append(">");
}

void close_element(std::string& out, std::string_view name) {
    out.append("</").append(name).append(">\n");
}

// An element holding a number's text (the shortest for a double, a float
// widened to one first), appended in place.
template <typename Number>
void element(std::string& out, std::string_view indent, std::string_view name, Number value) {
    open_element(out, indent, name);
    util::append_number_text(out, value);
    close_element(out, name);
}

void time_element(std::string& out, std::string_view indent, std::string_view name, std::int64_t time) {
    open_element(out, indent, name);
    append_utc_text(out, time);
    close_element(out, name);
}

void value_element(std::string& out, std::string_view indent, std::string_view name, unsigned value) {
    out.append(indent).append("<").append(name).append(">\n");
    out.append(indent).append("  <Value>");
    util::append_number_text(out, value);
    out.append("</Value>\n");
    out.append(indent).append("</").append(name).append(">\n");
}

void lap_head(std::string& out, const fit::Lap& lap, const FitClock& clock, TrackSport sport) {
    out += "      <Lap StartTime=\"";
    append_utc_text(out, clock.unix_time(lap.start_time));
    out += "\">\n";
    constexpr std::string_view IN = "        ";
    element(out, IN, "TotalTimeSeconds", lap.total_timer_time.value_or(0.0));
    element(out, IN, "DistanceMeters", lap.total_distance.value_or(0.0));
    if (lap.max_speed) element(out, IN, "MaximumSpeed", *lap.max_speed);
    element(out, IN, "Calories", lap.total_calories.value_or(0));
    if (lap.avg_heart_rate) value_element(out, IN, "AverageHeartRateBpm", *lap.avg_heart_rate);
    if (lap.max_heart_rate) value_element(out, IN, "MaximumHeartRateBpm", *lap.max_heart_rate);
    out.append(IN).append("<Intensity>Active</Intensity>\n");
    if (sport == TrackSport::cycling && lap.avg_cadence) {
        element(out, IN, "Cadence", *lap.avg_cadence);
    }
    out.append(IN).append("<TriggerMethod>Manual</TriggerMethod>\n");
}

void lap_tail(std::string& out, const fit::Lap& lap, TrackSport sport) {
    std::string lx;
    constexpr std::string_view IN = "            ";
    const auto add = [&](std::string_view name, const auto& value) {
        if (value && *value != 0) element(lx, IN, name, *value);
    };
    if (lap.avg_speed && *lap.avg_speed != 0) element(lx, IN, "ns3:AvgSpeed", *lap.avg_speed);
    if (sport == TrackSport::cycling) add("ns3:MaxBikeCadence", lap.max_cadence);
    if (sport == TrackSport::running) {
        add("ns3:AvgRunCadence", lap.avg_cadence);
        add("ns3:MaxRunCadence", lap.max_cadence);
    }
    if (sport == TrackSport::swimming) add("ns3:Steps", lap.total_cycles);
    if (sport == TrackSport::cycling) {
        add("ns3:AvgWatts", lap.avg_power);
        add("ns3:MaxWatts", lap.max_power);
    }
    out += "        <Extensions>\n";
    if (lx.empty()) {
        out += "          <ns3:LX/>\n";
    } else {
        out.append("          <ns3:LX>\n").append(lx).append("          </ns3:LX>\n");
    }
    out += "        </Extensions>\n      </Lap>\n";
}

// A number between an opening and a closing tag given whole, indent and all:
// the trackpoints' elements, written a few million times in a long file.
template <typename Number>
void tagged(std::string& out, std::string_view open, Number value, std::string_view close) {
    out.append(open);
    util::append_number_text(out, value);
    out.append(close);
}

void trackpoint(std::string& out, const fit::Record& record, const FitClock& clock, TrackSport sport,
                std::optional<double> derived_speed) {
    out.append("          <Trackpoint>\n            <Time>");
    append_utc_text(out, clock.unix_time(record.time));
    out.append("</Time>\n");
    if (record.holds(fit::Record::has_position)) {
        tagged(out, "            <Position>\n              <LatitudeDegrees>", degrees(record.lat),
               "</LatitudeDegrees>\n");
        tagged(out, "              <LongitudeDegrees>", degrees(record.lon),
               "</LongitudeDegrees>\n            </Position>\n");
    }
    if (record.holds(fit::Record::has_altitude)) {
        tagged(out, "            <AltitudeMeters>", record.altitude, "</AltitudeMeters>\n");
    }
    if (record.holds(fit::Record::has_distance)) {
        tagged(out, "            <DistanceMeters>", record.distance, "</DistanceMeters>\n");
    }
    if (record.holds(fit::Record::has_heart_rate)) {
        tagged(out, "            <HeartRateBpm>\n              <Value>", record.heart_rate,
               "</Value>\n            </HeartRateBpm>\n");
    }
    if (sport == TrackSport::cycling && record.holds(fit::Record::has_cadence)) {
        tagged(out, "            <Cadence>", record.cadence, "</Cadence>\n");
    }
    // The TPX children go straight into the text; with none, the element closes itself.
    const std::size_t open_at = out.size();
    out += "            <Extensions>\n              <ns3:TPX>\n";
    const std::size_t children_at = out.size();
    if (record.holds(fit::Record::has_speed)) {
        tagged(out, "                <ns3:Speed>", record.speed, "</ns3:Speed>\n");
    } else if (derived_speed) {
        tagged(out, "                <ns3:Speed>", *derived_speed, "</ns3:Speed>\n");
    }
    if (sport == TrackSport::running && record.holds(fit::Record::has_cadence)) {
        tagged(out, "                <ns3:RunCadence>", record.cadence, "</ns3:RunCadence>\n");
    }
    if (record.holds(fit::Record::has_power)) {
        tagged(out, "                <ns3:Watts>", record.power, "</ns3:Watts>\n");
    }
    if (out.size() == children_at) {
        out.resize(open_at);
        out += "            <Extensions>\n              <ns3:TPX/>\n";
    } else {
        out += "              </ns3:TPX>\n";
    }
    out.append("            </Extensions>\n          </Trackpoint>\n");
}

void creator(std::string& out, const fit::Activity& activity) {
    const double version = activity.software_version.value_or(0.0F);
    const auto major = static_cast<long>(std::floor(version));
    const long minor = std::lround((version - static_cast<double>(major)) * 100);
    out += "      <Creator xsi:type=\"Device_t\">\n        <Name>";
    append_xml_text(out, product_name(activity.manufacturer, activity.product));
    out += "</Name>\n";
    element(out, "        ", "UnitId", activity.serial_number.value_or(0));
    element(out, "        ", "ProductID", activity.product.value_or(0));
    out += "        <Version>\n";
    element(out, "          ", "VersionMajor", major);
    element(out, "          ", "VersionMinor", minor);
    out +=
        "          <BuildMajor>0</BuildMajor>\n          <BuildMinor>0</BuildMinor>\n        </Version>\n"
        "      </Creator>\n";
}

// A record as a lap's track holds it: with the speed derived for it.
struct Held {
    fit::Record record;
    std::optional<double> speed;
};

// Every lap's first and end position in the time order, both as the
// constructor's comment says.
struct LapRanges {
    std::vector<std::size_t> begin;
    std::vector<std::size_t> end;
};

// count_before(t): how many records come before time t, for the lap
// boundaries' times, counted in one pass.
class RecordsBefore {
public:
    RecordsBefore(const TrackSource& source, std::vector<std::int64_t> times) : times_(std::move(times)) {
        std::sort(times_.begin(), times_.end());
        times_.erase(std::unique(times_.begin(), times_.end()), times_.end());
        counts_.assign(times_.size() + 1, 0);
        if (times_.empty()) return;
        source.in_time_order([&](const fit::Record& record) {
            const std::int64_t time = source.clock().unix_time(record.time);
            ++counts_[static_cast<std::size_t>(std::upper_bound(times_.begin(), times_.end(), time) -
                                               times_.begin())];
            return true;
        });
        for (std::size_t i = 1; i < counts_.size(); ++i) counts_[i] += counts_[i - 1];
    }

    std::size_t count_before(std::int64_t time) const {
        return counts_[static_cast<std::size_t>(std::lower_bound(times_.begin(), times_.end(), time) -
                                                times_.begin())];
    }

private:
    std::vector<std::int64_t> times_;
    std::vector<std::size_t> counts_;
};

LapRanges lap_ranges(const TrackSource& source, const std::vector<fit::Lap>& laps) {
    const FitClock& clock = source.clock();
    std::vector<std::int64_t> times;
    for (std::size_t l = 0; l < laps.size(); ++l) {
        if (l > 0) times.push_back(clock.unix_time(laps[l].start_time));
        if (l + 1 < laps.size()) times.push_back(clock.unix_time(laps[l + 1].start_time) + 1);
    }
    const RecordsBefore before(source, std::move(times));
    // A lap holds every record from its start to the next lap's start, both
    // ends included, so all the records at a boundary time are in both laps.
    // Laps that go back in time or last no time could put a record in any
    // number of laps: a lap's records begin no earlier than where the laps
    // before the previous one ended, which keeps every record in two laps at
    // most and what is written bounded by the file's size.
    LapRanges ranges;
    std::size_t ended = 0;         // the furthest end of the laps so far
    std::size_t ended_before = 0;  // the same without the previous lap
    for (std::size_t l = 0; l < laps.size(); ++l) {
        std::size_t begin = l == 0 ? 0 : before.count_before(clock.unix_time(laps[l].start_time));
        const std::size_t end = l + 1 < laps.size()
                                    ? before.count_before(clock.unix_time(laps[l + 1].start_time) + 1)
                                    : source.size();
        begin = std::max(begin, ended_before);
        ranges.begin.push_back(begin);
        ranges.end.push_back(end);
        ended_before = ended;
        ended = std::max(ended, end);
    }
    return ranges;
}

// The laps with the heart rates they lack taken from their records, in one
// pass that adds each record to the laps whose range holds it.
std::vector<fit::Lap> with_heart_rates(const TrackSource& source, std::vector<fit::Lap> laps,
                                       const LapRanges& ranges) {
    std::vector<std::pair<std::size_t, std::size_t>> starts;  // (position, lap)
    for (std::size_t l = 0; l < laps.size(); ++l) {
        const bool lacking = !laps[l].avg_heart_rate || !laps[l].max_heart_rate;
        if (lacking && ranges.begin[l] < ranges.end[l]) starts.emplace_back(ranges.begin[l], l);
    }
    if (starts.empty()) return laps;
    std::sort(starts.begin(), starts.end());
    std::vector<LapHeartRates> rates(laps.size());
    std::vector<std::size_t> open;  // the laps whose range holds the position
    std::size_t next = 0;
    std::size_t position = 0;
    source.in_time_order([&](const fit::Record& record) {
        std::erase_if(open, [&](std::size_t l) { return ranges.end[l] <= position; });
        while (next < starts.size() && starts[next].first <= position) open.push_back(starts[next++].second);
        for (const auto l : open) rates[l].add(record);
        ++position;
        return next < starts.size() || !open.empty();
    });
    for (std::size_t l = 0; l < laps.size(); ++l) laps[l] = rates[l].completed(laps[l]);
    return laps;
}

// Writes the laps with their tracks from one pass over the records in time
// order. A lap may begin before the records the previous one ended with (at a
// shared boundary, or where laps go back in time); the last records are held
// for that, and a lap that goes back further than they reach starts a new
// pass, which what is written bounds.
class LapWriter {
public:
    LapWriter(const TrackSource& source, const std::vector<fit::Lap>& laps, const LapRanges& ranges,
              TrackSport sport, PieceText& piece, std::size_t window)
        : source_(source),
          laps_(laps),
          ranges_(ranges),
          sport_(sport),
          piece_(piece),
          held_(std::clamp<std::size_t>(source.size(), 1, std::max<std::size_t>(window, 1))) {}

    void write() {
        while (lap_ < laps_.size()) {
            pulled_ = 0;
            DerivedSpeeds speeds(source_.clock());
            source_.in_time_order([&](const fit::Record& record) {
                const std::optional<double> speed = speeds.next(record);
                if (pulled_ + held_.size() > next_) held_[pulled_ % held_.size()] = Held{record, speed};
                ++pulled_;
                return advance();
            });
            advance();
        }
    }

private:
    // Writes what the records pulled so far allow; false when the pass may
    // end: every lap is written, or the next record is no longer held.
    bool advance() {
        while (lap_ < laps_.size()) {
            const std::size_t end = ranges_.end[lap_];
            if (!head_written_) {
                lap_head(piece_.text(), laps_[lap_], source_.clock(), sport_);
                head_written_ = true;
                next_ = ranges_.begin[lap_];
                if (next_ < end) piece_.text() += "        <Track>\n";
            }
            if (next_ < end && next_ + held_.size() < pulled_) return false;
            for (; next_ < end && next_ < pulled_; ++next_) {
                const Held& held = held_[next_ % held_.size()];
                trackpoint(piece_.text(), held.record, source_.clock(), sport_, held.speed);
                piece_.flush_if_full();
            }
            if (next_ < end) return true;
            if (ranges_.begin[lap_] < end) piece_.text() += "        </Track>\n";
            lap_tail(piece_.text(), laps_[lap_], sport_);
            piece_.flush_if_full();
            ++lap_;
            head_written_ = false;
        }
        return false;
    }

    const TrackSource& source_;
    const std::vector<fit::Lap>& laps_;
    const LapRanges& ranges_;
    TrackSport sport_;
    PieceText& piece_;
    std::vector<Held> held_;  // the record at position p in held_[p % size]
    std::size_t lap_ = 0;
    bool head_written_ = false;
    std::size_t next_ = 0;    // the next position to write
    std::size_t pulled_ = 0;  // the records this pass has given
};

}  // namespace

std::vector<fit::Lap> laps_or_one(const fit::Activity& activity) {
    return laps_or_one(TrackSource(activity, std::nullopt));
}

std::vector<fit::Lap> laps_or_one(const TrackSource& source) {
    if (!source.activity().laps.empty() || source.size() == 0) return source.activity().laps;
    fit::Lap lap;
    std::uint32_t first = std::numeric_limits<std::uint32_t>::max();
    std::uint32_t last = 0;
    double beats = 0;
    unsigned count = 0;
    source.in_file_order([&](const fit::Record& record) {
        first = std::min(first, record.time);
        last = std::max(last, record.time);
        if (record.holds(fit::Record::has_distance)) {
            lap.total_distance = std::max(lap.total_distance.value_or(0.0), double{record.distance});
        }
        if (record.holds(fit::Record::has_speed))
            lap.max_speed = std::max(lap.max_speed.value_or(0.0F), record.speed);
        if (record.holds(fit::Record::has_heart_rate)) {
            beats += record.heart_rate;
            ++count;
            lap.max_heart_rate = std::max<std::uint8_t>(lap.max_heart_rate.value_or(0), record.heart_rate);
        }
        return true;
    });
    lap.start_time = first;
    lap.total_timer_time = static_cast<double>(last - first);
    lap.total_elapsed_time = lap.total_timer_time;
    if (count > 0) lap.avg_heart_rate = static_cast<std::uint8_t>(std::lround(beats / count));
    return {lap};
}

std::string tcx_from_fit(const fit::Activity& activity, const TrackFacts& facts) {
    std::string out;
    write_tcx(TrackSource(activity, facts.start), facts, [&](std::string_view piece) { out += piece; });
    return out;
}

void write_tcx(const TrackSource& source, const TrackFacts& facts, const TextSink& sink, std::size_t window) {
    PieceText piece(sink);
    std::string& out = piece.text();
    out += HEAD;
    out.append("    <Activity Sport=\"").append(sport_text(facts.sport)).append("\">\n");
    if (facts.start) time_element(out, "      ", "Id", *facts.start);
    std::vector<fit::Lap> laps = laps_or_one(source);
    const LapRanges ranges = lap_ranges(source, laps);
    laps = with_heart_rates(source, std::move(laps), ranges);
    LapWriter(source, laps, ranges, facts.sport, piece, window).write();
    creator(out, source.activity());
    out += "    </Activity>\n  </Activities>\n";
    out += AUTHOR;
    piece.flush();
}

}  // namespace kestrix::tracks
