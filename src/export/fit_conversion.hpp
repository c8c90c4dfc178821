#pragma once
// On the key route the service serves no GPX or TCX: they are made here from
// the original FIT file, with the same content as the service's.

#include <string>
#include <string_view>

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

}  // namespace kestrix::exporter
