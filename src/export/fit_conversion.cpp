#include "export/fit_conversion.hpp"

#include <algorithm>
#include <cctype>
#include <optional>

#include "export/archive_member.hpp"
#include "export/fit_track.hpp"
#include "export/gpx_from_fit.hpp"
#include "export/tcx_from_fit.hpp"
#include "fit/file_header.hpp"
#include "fit/heart_rate_merge.hpp"
#include "fit/reader.hpp"
#include "util/archive_signature.hpp"
#include "util/log.hpp"

namespace kestrix::exporter {

namespace {

enum class Kind { fit, gpx, tcx, unknown };

std::string lower(std::string text) {
    std::transform(text.begin(), text.end(), text.begin(),
                   [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    return text;
}

// What an activity file is, by its beginning, else by its name's extension.
Kind kind_of(std::string_view bytes, const std::string& name) {
    if (fit::is_fit_file(bytes)) return Kind::fit;
    const std::string_view head = bytes.substr(0, 4096);
    if (head.find('<') != std::string_view::npos) {
        if (head.find("<gpx") != std::string_view::npos) return Kind::gpx;
        if (head.find("<TrainingCenterDatabase") != std::string_view::npos) return Kind::tcx;
    }
    const std::string named = lower(name);
    if (named.ends_with(".gpx")) return Kind::gpx;
    if (named.ends_with(".tcx")) return Kind::tcx;
    return Kind::unknown;
}

std::string_view extension_of(Kind kind) {
    switch (kind) {
        case Kind::gpx:
            return ".gpx";
        case Kind::tcx:
            return ".tcx";
        default:
            return ".fit";
    }
}

std::string upper(const std::string& format) {
    return format == "gpx" ? "GPX" : "TCX";
}

MadeFile kept(std::string_view original, bool zipped, Kind kind, const std::string& format,
              const std::string& activity_id, const std::string& reason) {
    const std::string extension = zipped ? ".zip" : std::string(extension_of(kind));
    log::warning("No {} file for activity {}: {}; its original is kept as it came, as activity_{}{}",
                 upper(format), activity_id, reason, activity_id, extension);
    return {std::string(original), extension, util::Mode::binary};
}

}  // namespace

MadeFile file_from_original(std::string_view original, const std::string& format, const Json& summary,
                            const std::string& activity_id) {
    const std::string own_extension = "." + format;
    if (original.empty()) return {"", own_extension, util::Mode::text};
    const bool zipped = util::is_zip_archive(original);
    std::string_view file = original;
    std::optional<ArchiveMember> member;
    std::string name;
    if (zipped) {
        std::string reason;
        member = first_member(original, fit::MAX_FIT_BYTES, reason);
        if (!member) return kept(original, true, Kind::unknown, format, activity_id, reason);
        file = member->bytes;
        name = member->name;
    }
    const Kind kind = kind_of(file, name);
    if (kind == Kind::gpx || kind == Kind::tcx) {
        if (extension_of(kind) == own_extension)
            return {std::string(file), own_extension, util::Mode::binary};
        return kept(original, zipped, kind, format, activity_id,
                    "the original is an uploaded " + upper(kind == Kind::gpx ? "gpx" : "tcx") + " file");
    }
    if (kind != Kind::fit)
        return kept(original, zipped, kind, format, activity_id, "the original is no FIT file");

    fit::Reading reading = fit::read_fit(file);
    if (reading.outcome == fit::Outcome::refused) {
        return kept(original, zipped, kind, format, activity_id,
                    "its FIT file cannot be read: " + reading.reason);
    }
    // A TCX activity needs a lap, and a lap made from no records would hold
    // nothing the FIT file says.
    if (format == "tcx" && reading.activity.laps.empty() && reading.activity.records.empty()) {
        return kept(original, zipped, kind, format, activity_id, "its FIT file holds no records and no laps");
    }
    if (reading.outcome == fit::Outcome::truncated) {
        log::warning(
            "The FIT file of activity {} is cut short ({}); its {} file holds the {} records before the "
            "cut{}",
            activity_id, reading.reason, upper(format), reading.activity.records.size(),
            format == "tcx" && reading.activity.laps.empty() ? ", in one lap made from them" : "");
    }
    fit::merge_heart_rates(reading.activity);
    const TrackFacts facts = track_facts(summary);
    if (format == "gpx") return {gpx_from_fit(reading.activity, facts), own_extension, util::Mode::text};
    return {tcx_from_fit(reading.activity, facts), own_extension, util::Mode::text};
}

}  // namespace kestrix::exporter
