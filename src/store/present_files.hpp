#pragma once
// Which activities have a data file below the export directory, whatever
// format, file-name prefix, description suffix or subdirectory wrote it.

#include <optional>
#include <string>
#include <string_view>
#include <unordered_set>

namespace kestrix::store {

// Where a file lies: in the export directory itself, or in a folder below it.
enum class Place { export_directory, below };

// The activity id of a data file's name, "<prefix>activity_<id><desc><ext>":
// prefix empty or a local-time prefix ("20180308-122322-": digits, "-", "."
// and "T", a digit first and "-" last), desc empty or
// "_" and the characters of a sanitized name, ext ".gpx", ".tcx", ".zip",
// ".json" or ".fit" (a member unpacked from an original; any case). Nothing
// for any other name, and, in the export directory itself, nothing for the
// supplementary documents "activity_<id>_samples.json" and
// "activity_<id>_zones.json", which an activity leaves there whether its data
// file is still present or not.
namespace detail {
std::optional<std::string> data_file_activity_id(std::string_view name, Place place);
}  // namespace detail

// One walk of the export directory and every folder below it (links to
// folders are not followed; a folder that cannot be read is passed over):
// the ids of the activities that have a data file, a regular file (or a link
// to one) whose name detail::data_file_activity_id accepts. Empty when the directory
// is missing.
std::unordered_set<std::string> activities_with_data_files(const std::string& directory);

}  // namespace kestrix::store
