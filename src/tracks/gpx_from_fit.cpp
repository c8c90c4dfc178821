#include "tracks/gpx_from_fit.hpp"

#include "util/exact_decimal.hpp"
#include "util/number_text.hpp"

namespace kestrix::tracks {

namespace {

constexpr std::string_view HEAD =
    "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
    "<gpx creator=\"Garmin Connect\" version=\"1.1\"\n"
    "     xsi:schemaLocation=\"http://www.topografix.com/GPX/1/1 http://www.topografix.com/GPX/11.xsd\"\n"
    "     xmlns:ns3=\"http://www.garmin.com/xmlschemas/TrackPointExtension/v1\"\n"
    "     xmlns=\"http://www.topografix.com/GPX/1/1\"\n"
    "     xmlns:xsi=\"http://www.w3.org/2001/XMLSchema-instance\">\n"
    "  <metadata>\n"
    "    <link href=\"connect.garmin.com\">\n"
    "      <text>Garmin Connect</text>\n"
    "    </link>\n";

}  // namespace

std::string gpx_number(double value) {
    std::string text;
    append_gpx_number(text, value);
    return text;
}

void append_gpx_number(std::string& out, double value) {
    // The service writes the exact expansion as a decimal's plain text, which
    // has no point for a whole number (237, 0) and no sign for zero.
    const std::size_t start = out.size();
    util::append_exact_decimal(out, value);
    if (std::string_view(out).substr(start).ends_with(".0")) out.resize(out.size() - 2);
    if (std::string_view(out).substr(start) == "-0") {
        out.resize(start);
        out += '0';
    }
}

double degrees(std::int32_t semicircles) {
    return static_cast<double>(semicircles) * 180.0 / 2147483648.0;
}

std::string gpx_from_fit(const fit::Activity& activity, const TrackFacts& facts) {
    std::string out;
    write_gpx(TrackSource(activity, facts.start), facts, [&](std::string_view piece) { out += piece; });
    return out;
}

void write_gpx(const TrackSource& source, const TrackFacts& facts, const TextSink& sink) {
    const FitClock& clock = source.clock();
    PieceText piece(sink);
    std::string& out = piece.text();
    out += HEAD;
    if (facts.start) out.append("    <time>").append(utc_text(*facts.start)).append("</time>\n");
    out += "  </metadata>\n  <trk>\n    <name>";
    append_xml_text(out, facts.name);
    out += "</name>\n    <type>";
    append_xml_text(out, facts.type_key);
    out += "</type>\n";
    bool open = false;
    source.in_file_order([&](const fit::Record& record) {
        if (!record.holds(fit::Record::has_position)) return true;
        if (!open) {
            out += "    <trkseg>\n";
            open = true;
        }
        out += "      <trkpt lat=\"";
        append_gpx_number(out, degrees(record.lat));
        out += "\" lon=\"";
        append_gpx_number(out, degrees(record.lon));
        out += "\">\n";
        if (record.holds(fit::Record::has_altitude)) {
            out += "        <ele>";
            append_gpx_number(out, record.altitude);
            out += "</ele>\n";
        }
        out += "        <time>";
        append_utc_text(out, clock.unix_time(record.time));
        out += "</time>\n";
        if (record.holds(fit::Record::has_temperature) || record.holds(fit::Record::has_heart_rate) ||
            record.holds(fit::Record::has_cadence)) {
            out += "        <extensions>\n          <ns3:TrackPointExtension>\n";
            if (record.holds(fit::Record::has_temperature)) {
                out += "            <ns3:atemp>";
                util::append_exact_decimal(out, record.temperature);
                out += "</ns3:atemp>\n";
            }
            if (record.holds(fit::Record::has_heart_rate)) {
                out += "            <ns3:hr>";
                util::append_number_text(out, record.heart_rate);
                out += "</ns3:hr>\n";
            }
            if (record.holds(fit::Record::has_cadence)) {
                out += "            <ns3:cad>";
                util::append_number_text(out, record.cadence);
                out += "</ns3:cad>\n";
            }
            out += "          </ns3:TrackPointExtension>\n        </extensions>\n";
        }
        out += "      </trkpt>\n";
        piece.flush_if_full();
        return true;
    });
    out += open ? "    </trkseg>\n" : "    <trkseg/>\n";
    out += "  </trk>\n</gpx>\n";
    piece.flush();
}

}  // namespace kestrix::tracks
