#pragma once
// On the key route the service serves no GPX or TCX: they are made here from
// the original FIT file, with the same content as the service's.

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "util/file_writer.hpp"
#include "util/files.hpp"
#include "util/json.hpp"

namespace kestrix::tracks {

// What becomes of an original: the bytes to write and the extension of the
// data file that holds them.
struct MadeFile {
    std::string content;
    std::string extension;  // ".gpx", ".tcx", or how the original came: ".zip", ".fit"
    util::Mode mode = util::Mode::text;
};

// Caps on what a FIT file may make, so that no file the reader admits writes
// more than a few hundred megabytes, however it packs its records (two bytes
// a record make 150 times their size in TCX), and the records that a TCX out
// of time order sorts in memory stay few: more than a week at one point a
// second. The benchmarks lift them to measure the writers alone.
struct ConversionCaps {
    std::size_t points = 500000;                 // GPX: records with a position; TCX: records
    std::size_t bytes = std::size_t{400} << 20;  // of the written file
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
//   reason; so is a FIT file whose GPX or TCX would pass a cap (the reason
//   names it: "it would hold more than 500000 track points", "it would be
//   larger than 400 MiB").
MadeFile file_from_original(std::string_view original, const std::string& format, const Json& summary,
                            const std::string& activity_id, const ConversionCaps& caps = {});

// The same written to "<stem><extension>": a GPX or TCX made from a FIT file
// goes in pieces through `pieces` as it is made, so that it is never held
// whole; anything else whole through `whole`, and so is the original when the
// file being made passes the cap on bytes (its pieces are dropped). Gives the
// extension.
std::string write_from_original(std::string_view original, const std::string& format, const Json& summary,
                                const std::string& activity_id, const std::string& stem,
                                std::int64_t file_time, const util::FileWriter& whole,
                                const util::PieceWriter& pieces, const ConversionCaps& caps = {});

}  // namespace kestrix::tracks
