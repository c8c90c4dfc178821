#pragma once
// On the key route the service serves no GPX or TCX: they are made here from
// the original FIT file, with the same content as the service's.

#include <cstdint>
#include <string>
#include <string_view>

#include "util/file_writer.hpp"
#include "util/files.hpp"
#include "util/json.hpp"

namespace kestrix::exporter {

// What becomes of an original: the bytes to write and the extension of the
// data file that holds them.
struct MadeFile {
    std::string content;
    std::string extension;  // ".gpx", ".tcx", or how the original came: ".zip", ".fit"
    util::Mode mode = util::Mode::text;
};

// The data file of format "gpx" or "tcx" from the original's bytes (a ZIP
// archive holding the activity file, or the file itself) and the activity
// summary (name, type, start):
// - empty bytes (no file, or refused) give an empty file of the format;
// - a FIT file gives the file made from it; one cut short gives what it holds,
//   with a WARNING naming the activity;
// - an uploaded GPX or TCX file is written unchanged when it is the format
//   asked for;
// - anything else (the other upload kind, no FIT, a FIT file the reader
//   refuses, an archive that cannot be read or unpacks past the FIT cap) is
//   kept as it came, as ".zip" or, when bare, under its own extension
//   (".gpx", ".tcx", else ".fit"), with a WARNING naming the activity and the
//   reason.
MadeFile file_from_original(std::string_view original, const std::string& format, const Json& summary,
                            const std::string& activity_id);

// The same written to "<stem><extension>": a GPX or TCX made from a FIT file
// goes in pieces through `pieces` as it is made, so that it is never held
// whole; anything else whole through `whole`. Gives the extension.
std::string write_from_original(std::string_view original, const std::string& format, const Json& summary,
                                const std::string& activity_id, const std::string& stem,
                                std::int64_t file_time, const util::FileWriter& whole,
                                const util::PieceWriter& pieces);

}  // namespace kestrix::exporter
