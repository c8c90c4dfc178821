#pragma once
// The one data file of an activity: GPX, TCX, the original upload as a ZIP
// archive (unpacked on request), or the JSON details.

#include <cstdint>
#include <optional>
#include <string>

#include "export/run_context.hpp"
#include "util/json.hpp"

namespace kestrix::exporter {

// What the data file of one activity is made from and named by.
struct ActivityFile {
    const std::string& id;
    const std::string& details;    // the details' text, the "json" format's data file
    const Json& summary;           // the listed summary, whose name, type and start a made GPX or TCX shows
    std::int64_t file_time;        // seconds since 1970; 0 for none
    const std::string& desc;       // "_<sanitized name>" with --desc, else empty
    const std::string& date_time;  // the local start time "YYYY-MM-DD HH:MM:SS"
    std::optional<std::string>* format_held = nullptr;  // see export_data_file
};

// Writes "<prefix>activity_<id><desc>.<ext>" into the target directory
// (the export directory, or --subdir below it with {YYYY} and {MM} of
// date_time), noting the activity in the record's journal first; the caller
// commits it once its row is written. Gives false without a request when the
// file, or for "original" an unpacked .fit/.gpx/.tcx, is already there (its
// id recorded with an INFO record when the record lacks it), but true
// without a request when an ended run left that file unfinished (unpacking a
// packed archive now when asked; but see format_held). An answer 500 for TCX
// and 404 for the original give an empty file; any other HTTP error raises
// GarminException "Failed. Got an HTTP error
// <code> for <url>, fetching the <FORMAT> file of activity <id>", with the
// service's Retry-After and how to resume. The activity's file_time becomes the
// files' time. The file is downloaded with the run's data_caller, which gives the
// answer's bytes, and written with its file_writer. The unpacked members of an
// original archive are copied from the archive on disk straight into their
// files; an archive that breaks a cap on unpacking stays as the data file.
// On the key route an original answered 403 also gives an empty file, with
// a WARNING naming the activity, and an original that is a bare FIT file
// rather than a ZIP archive is written as "<...>.fit", the name an unpacked
// member would get; any ZIP archive, one without members too, stays ".zip".
// GPX and TCX on the key route are made from the original
// (write_from_original, with the activity summary's name, type and start),
// written in pieces with the run's piece_writer as they are made, and the
// original is not kept, unless no GPX or TCX can be made from it. When the key
// route downloads the original and the activity's format_held is given, it is
// set to original_format of it (left as it is when the original tells none);
// for an activity that an ended run left unfinished, from the local file or
// the original it left, so that its row is the uninterrupted run's; a GPX or
// TCX made from a download asks for its original again for it (the one
// request of a resumed activity), when the template has the fileFormat column.
//
// An activity that has a local_source is made from it instead, with no
// request: "original" as an archive of one member "<id>_ACTIVITY.<ext>"
// holding the file's bytes (unpacked on request), GPX and TCX made from a FIT
// file as on the key route, or the uploaded file itself; on the key route its
// format_held, when given, is set to the file's kind ("fit", "gpx", "tcx").
bool export_data_file(const RunContext& run, const ActivityFile& activity);

// The local original that the activity's data file is made from in this
// run's format, or none: it is downloaded.
const LocalOriginal* local_source(const RunContext& run, const std::string& activity_id);

}  // namespace kestrix::exporter
