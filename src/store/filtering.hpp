#pragma once
// Lists of activity ids: the download record of an export directory and the
// exclusion list given with --exclude. Both are id-list documents
// {"ids": ["6176888711", ...]}, so a record can serve as an exclusion file.

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "util/json.hpp"

namespace kestrix::store {

inline constexpr const char* KEY_IDS = "ids";
inline constexpr const char* DOWNLOADED_IDS_FILE_NAME = "downloaded_ids.json";

// The record's document read from its text: an object with an "ids" array of
// texts ("ids" added, empty, when missing; a blank text or the JSON text ""
// give an empty record). Nothing, with `why` saying why, when the text cannot
// be used as one.
std::optional<Json> record_document(const std::string& text, std::string& why);

// Moves an unusable record at path aside under a ".broken-<time>" name, with
// a WARNING saying `why`, so that starting a new one loses nothing.
void move_aside(const std::string& path, std::string_view why);

// The ids of "downloaded_ids.json" in directory. None when there is no
// record, or when it cannot be used (not UTF-8, not an id-list document, no
// regular file); such a record is left as it is here, and the run's record
// moves it aside when it writes the first id.
std::vector<std::string> recorded_ids(const std::string& directory);

// Moves "downloaded_ids.json" in directory aside, with the WARNING of an
// unusable record, when it is a symbolic link or no regular file, so that
// the run starts a new record instead of following or replacing what it
// points at; the link's target is left untouched. Called once before the
// first data file of a run is written. Raises std::filesystem::filesystem_error
// when the record cannot be moved.
void set_aside_unusable_record(const std::string& directory);

// Reads the exclusion file, an object whose member "ids" lists activity ids as
// JSON strings. Gives those strings (elements of other kinds can never match
// an id and are left out). Gives nothing after printing "File not found:
// <file>", "Not a file: <file>" or "No valid json in: <file>". Raises Failure
// when the text is not UTF-8, is not an object with "ids", or "ids" is not an
// array.
std::optional<std::vector<std::string>> read_exclude(const std::string& file);

}  // namespace kestrix::store
