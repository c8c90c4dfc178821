#include "export/tcx_from_fit.hpp"

#include <algorithm>
#include <cmath>
#include <limits>
#include <numeric>

#include "export/fit_derived.hpp"
#include "export/fit_products.hpp"
#include "export/gpx_from_fit.hpp"
#include "util/number_text.hpp"

namespace kestrix::exporter {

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

void trackpoint(std::string& out, const fit::Record& record, const FitClock& clock, TrackSport sport,
                std::optional<double> derived_speed) {
    constexpr std::string_view IN = "            ";
    out.append("          <Trackpoint>\n");
    time_element(out, IN, "Time", clock.unix_time(record.time));
    if (record.holds(fit::Record::has_position)) {
        out.append(IN).append("<Position>\n");
        element(out, "              ", "LatitudeDegrees", degrees(record.lat));
        element(out, "              ", "LongitudeDegrees", degrees(record.lon));
        out.append(IN).append("</Position>\n");
    }
    if (record.holds(fit::Record::has_altitude)) element(out, IN, "AltitudeMeters", record.altitude);
    if (record.holds(fit::Record::has_distance)) element(out, IN, "DistanceMeters", record.distance);
    if (record.holds(fit::Record::has_heart_rate)) value_element(out, IN, "HeartRateBpm", record.heart_rate);
    if (sport == TrackSport::cycling && record.holds(fit::Record::has_cadence)) {
        element(out, IN, "Cadence", record.cadence);
    }
    // The TPX children go straight into the text; with none, the element closes itself.
    out.append(IN).append("<Extensions>\n");
    const std::size_t open_at = out.size();
    out += "              <ns3:TPX>\n";
    const std::size_t children_at = out.size();
    constexpr std::string_view TPX_IN = "                ";
    if (record.holds(fit::Record::has_speed)) {
        element(out, TPX_IN, "ns3:Speed", record.speed);
    } else if (derived_speed) {
        element(out, TPX_IN, "ns3:Speed", *derived_speed);
    }
    if (sport == TrackSport::running && record.holds(fit::Record::has_cadence)) {
        element(out, TPX_IN, "ns3:RunCadence", record.cadence);
    }
    if (record.holds(fit::Record::has_power)) element(out, TPX_IN, "ns3:Watts", record.power);
    if (out.size() == children_at) {
        out.resize(open_at);
        out += "              <ns3:TPX/>\n";
    } else {
        out += "              </ns3:TPX>\n";
    }
    out.append(IN).append("</Extensions>\n          </Trackpoint>\n");
}

void creator(std::string& out, const fit::Activity& activity) {
    const double version = activity.software_version.value_or(0.0F);
    const auto major = static_cast<long>(std::floor(version));
    const long minor = std::lround((version - static_cast<double>(major)) * 100);
    out += "      <Creator xsi:type=\"Device_t\">\n        <Name>";
    append_xml_text(out, product_name(activity.product));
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

}  // namespace

std::vector<fit::Lap> laps_or_one(const fit::Activity& activity) {
    if (!activity.laps.empty() || activity.records.empty()) return activity.laps;
    const auto& records = activity.records;
    fit::Lap lap;
    lap.start_time = records.front().time;
    const auto [first, last] = std::minmax_element(
        records.begin(), records.end(), [](const auto& a, const auto& b) { return a.time < b.time; });
    lap.start_time = first->time;
    lap.total_timer_time = static_cast<double>(last->time - first->time);
    lap.total_elapsed_time = lap.total_timer_time;
    double beats = 0;
    unsigned count = 0;
    for (const auto& record : records) {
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
    }
    if (count > 0) lap.avg_heart_rate = static_cast<std::uint8_t>(std::lround(beats / count));
    return {lap};
}

std::string tcx_from_fit(const fit::Activity& activity, const TrackFacts& facts) {
    const FitClock clock(activity, facts.start);
    const std::vector<fit::Lap> laps = laps_or_one(activity);
    const auto& records = activity.records;

    // The records in time order (file order when that is already so).
    std::vector<std::uint32_t> order(records.size());
    std::iota(order.begin(), order.end(), 0U);
    const auto earlier = [&](std::uint32_t a, std::uint32_t b) {
        return clock.unix_time(records[a].time) < clock.unix_time(records[b].time);
    };
    if (!std::is_sorted(order.begin(), order.end(), earlier))
        std::stable_sort(order.begin(), order.end(), earlier);
    const auto first_at_or_after = [&](std::int64_t time) {
        return static_cast<std::size_t>(
            std::partition_point(order.begin(), order.end(),
                                 [&](std::uint32_t i) { return clock.unix_time(records[i].time) < time; }) -
            order.begin());
    };

    const std::vector<DerivedSpeed> speeds = derived_speeds(records, order, clock);

    std::string out(HEAD);
    out.reserve(out.size() + records.size() * 620);
    out.append("    <Activity Sport=\"").append(sport_text(facts.sport)).append("\">\n");
    if (facts.start) time_element(out, "      ", "Id", *facts.start);
    // A lap holds every record from its start to the next lap's start, both
    // ends included, so all the records at a boundary time are in both laps.
    // Laps that go back in time or last no time could put a record in any
    // number of laps: a lap's records begin no earlier than where the laps
    // before the previous one ended, which keeps every record in two laps at
    // most and what is written bounded by the file's size.
    std::size_t ended = 0;         // the furthest end of the laps so far
    std::size_t ended_before = 0;  // the same without the previous lap
    for (std::size_t l = 0; l < laps.size(); ++l) {
        std::size_t begin = l == 0 ? 0 : first_at_or_after(clock.unix_time(laps[l].start_time));
        const std::size_t end = l + 1 < laps.size()
                                    ? first_at_or_after(clock.unix_time(laps[l + 1].start_time) + 1)
                                    : order.size();
        begin = std::max(begin, ended_before);
        lap_head(out, with_heart_rates(laps[l], records, order, begin, end), clock, facts.sport);
        if (begin < end) {
            out += "        <Track>\n";
            // The derived speeds are by position: the first at or after the lap's start.
            auto speed =
                std::lower_bound(speeds.begin(), speeds.end(), begin,
                                 [](const DerivedSpeed& d, std::size_t at) { return d.position < at; });
            for (std::size_t i = begin; i < end; ++i) {
                std::optional<double> derived;
                if (speed != speeds.end() && speed->position == i) derived = (speed++)->speed;
                trackpoint(out, records[order[i]], clock, facts.sport, derived);
            }
            out += "        </Track>\n";
        }
        lap_tail(out, laps[l], facts.sport);
        ended_before = ended;
        ended = std::max(ended, end);
    }
    creator(out, activity);
    out += "    </Activity>\n  </Activities>\n";
    out += AUTHOR;
    return out;
}

}  // namespace kestrix::exporter
