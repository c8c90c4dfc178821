#pragma once
// Lists of activity ids: the exclusion list given with --exclude.

#include <optional>
#include <string>
#include <vector>

namespace kestrix::exporter {

inline constexpr const char* KEY_IDS = "ids";

// Reads the exclusion file, an object whose member "ids" lists activity ids as
// JSON strings. Gives those strings (elements of other kinds can never match
// an id and are left out). Gives nothing after printing "File not found:
// <file>", "Not a file: <file>" or "No valid json in: <file>". Raises Failure
// when the text is not UTF-8, is not an object with "ids", or "ids" is not an
// array.
std::optional<std::vector<std::string>> read_exclude(const std::string& file);

}  // namespace kestrix::exporter
