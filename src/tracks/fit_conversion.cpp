#include "tracks/fit_conversion.hpp"

#include <algorithm>
#include <optional>

#include "fit/file_header.hpp"
#include "fit/reader.hpp"
#include "tracks/fit_track.hpp"
#include "tracks/gpx_from_fit.hpp"
#include "tracks/tcx_from_fit.hpp"
#include "util/archive_member.hpp"
#include "util/archive_signature.hpp"
#include "util/ascii_text.hpp"
#include "util/data_format.hpp"
#include "util/log.hpp"
#include "util/number_text.hpp"

namespace kestrix::tracks {

namespace {

enum class Kind { fit, gpx, tcx, unknown };

// What an activity file is, by its beginning, else by its name's extension.
Kind kind_of(std::string_view bytes, const std::string& name) {
    if (fit::is_fit_file(bytes)) return Kind::fit;
    const std::string_view head = bytes.substr(0, 4096);
    if (head.find('<') != std::string_view::npos) {
        if (head.find("<gpx") != std::string_view::npos) return Kind::gpx;
        if (head.find("<TrainingCenterDatabase") != std::string_view::npos) return Kind::tcx;
    }
    const std::string named = util::ascii_lowered(name);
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

// The name the console gives "gpx" or "tcx" (util::FORMATS).
std::string upper(const std::string& format) {
    return std::string(util::facts_of(format == "gpx" ? util::Format::gpx : util::Format::tcx).console_name);
}

// A file to write whole: the bytes of the original or of its member, never copied.
struct Whole {
    std::string_view bytes;
    std::string extension;
    util::Mode mode;
};

Whole kept(std::string_view original, bool zipped, Kind kind, const std::string& format,
           const std::string& activity_id, const std::string& reason) {
    const std::string extension = zipped ? ".zip" : std::string(extension_of(kind));
    log::warning("No {} file for activity {}: {}; its original is kept as it came, as activity_{}{}",
                 upper(format), activity_id, reason, activity_id, extension);
    return {original, extension, util::Mode::binary};
}

// A FIT original on its way to its GPX or TCX: what its first reading kept,
// and how to keep the original instead.
struct Conversion {
    std::optional<util::ArchiveMember> member;  // holds the FIT file when the original is an archive
    std::optional<TrackSource> source;
    TrackFacts facts;
    bool zipped = false;
};

// Thrown by the sink when the file being made passes the cap on bytes.
struct TooLarge {};

std::string too_large(const ConversionCaps& caps) {
    return "it would be larger than " + util::size_text(caps.bytes);
}

// The sink that counts what goes to `sink` and stops it past the cap.
TextSink capped(const TextSink& sink, std::size_t cap, std::size_t& written) {
    return [&sink, cap, &written](std::string_view piece) {
        written += piece.size();
        if (written > cap) throw TooLarge{};
        sink(piece);
    };
}

// What becomes of the original: the whole file to write, or none when it is
// a FIT file to convert, with `conversion` made ready for that.
std::optional<Whole> look_at(std::string_view original, const std::string& format, const Json& summary,
                             const std::string& activity_id, const ConversionCaps& caps,
                             Conversion& conversion) {
    const std::string own_extension = "." + format;
    if (original.empty()) return Whole{"", own_extension, util::Mode::text};
    const bool zipped = util::is_zip_archive(original);
    conversion.zipped = zipped;
    std::string_view file = original;
    std::string name;
    if (zipped) {
        std::string reason;
        conversion.member = util::first_member(original, fit::MAX_FIT_BYTES, reason);
        if (!conversion.member) return kept(original, true, Kind::unknown, format, activity_id, reason);
        file = conversion.member->bytes;
        name = conversion.member->name;
    }
    const Kind kind = kind_of(file, name);
    if (kind == Kind::gpx || kind == Kind::tcx) {
        if (extension_of(kind) == own_extension) return Whole{file, own_extension, util::Mode::binary};
        return kept(original, zipped, kind, format, activity_id,
                    "the original is an uploaded " + upper(kind == Kind::gpx ? "gpx" : "tcx") + " file");
    }
    if (kind != Kind::fit)
        return kept(original, zipped, kind, format, activity_id, "the original is no FIT file");

    // The first reading keeps everything but the records, which are only
    // counted: the writers read them again from the file's bytes.
    RecordCount count;
    // Records take some 16 to 40 bytes of a file.
    count.expected = std::min(RecordCount::MEMORY_RECORDS, file.size() / 24);
    fit::Reading reading = fit::read_fit(file, [&](const fit::Record& record) {
        count.add(record);
        return true;
    });
    if (reading.outcome == fit::Outcome::refused) {
        return kept(original, zipped, kind, format, activity_id,
                    "its FIT file cannot be read: " + reading.reason);
    }
    // A TCX activity needs a lap, and a lap made from no records would hold
    // nothing the FIT file says.
    if (format == "tcx" && reading.activity.laps.empty() && count.records == 0) {
        return kept(original, zipped, kind, format, activity_id, "its FIT file holds no records and no laps");
    }
    if (const std::size_t points = format == "gpx" ? count.positions : count.records; points > caps.points) {
        return kept(original, zipped, kind, format, activity_id,
                    "it would hold more than " + std::to_string(caps.points) + " track points");
    }
    if (reading.outcome == fit::Outcome::truncated) {
        log::warning(
            "The FIT file of activity {} is cut short ({}); its {} file holds the {} records before the "
            "cut{}",
            activity_id, reading.reason, upper(format), count.records,
            format == "tcx" && reading.activity.laps.empty() ? ", in one lap made from them" : "");
    }
    conversion.facts = track_facts(summary);
    conversion.source.emplace(file, std::move(reading.activity), std::move(count), conversion.facts.start);
    return std::nullopt;
}

void convert(const Conversion& conversion, const std::string& format, const TextSink& sink) {
    if (format == "gpx") {
        write_gpx(*conversion.source, conversion.facts, sink);
    } else {
        write_tcx(*conversion.source, conversion.facts, sink);
    }
}

}  // namespace

MadeFile file_from_original(std::string_view original, const std::string& format, const Json& summary,
                            const std::string& activity_id, const ConversionCaps& caps) {
    Conversion conversion;
    if (const auto whole = look_at(original, format, summary, activity_id, caps, conversion))
        return {std::string(whole->bytes), whole->extension, whole->mode};
    std::string text;
    // About what a point takes, so that the text is not moved as it grows.
    text.reserve(std::min(caps.bytes, conversion.source->size() * (format == "gpx" ? 360 : 620)));
    std::size_t written = 0;
    const TextSink into_text = [&](std::string_view piece) { text += piece; };
    try {
        convert(conversion, format, capped(into_text, caps.bytes, written));
    } catch (const TooLarge&) {
        const Whole whole =
            kept(original, conversion.zipped, Kind::fit, format, activity_id, too_large(caps));
        return {std::string(whole.bytes), whole.extension, whole.mode};
    }
    return {std::move(text), "." + format, util::Mode::text};
}

std::string write_from_original(std::string_view original, const std::string& format, const Json& summary,
                                const std::string& activity_id, const std::string& stem,
                                std::int64_t file_time, const util::FileWriter& whole,
                                const util::PieceWriter& pieces, const ConversionCaps& caps) {
    Conversion conversion;
    std::optional<Whole> made = look_at(original, format, summary, activity_id, caps, conversion);
    if (!made) {
        std::string extension = "." + format;
        try {
            std::size_t written = 0;
            pieces(stem + extension, util::Mode::text, file_time, [&](const util::PieceSink& sink) {
                convert(conversion, format, capped(sink, caps.bytes, written));
            });
            return extension;
        } catch (const TooLarge&) {
            made = kept(original, conversion.zipped, Kind::fit, format, activity_id, too_large(caps));
        }
    }
    whole(stem + made->extension, made->bytes, made->mode, file_time);
    return made->extension;
}

}  // namespace kestrix::tracks
