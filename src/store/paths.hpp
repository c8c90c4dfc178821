#pragma once
// Names and places of the data files.

#include <string>
#include <string_view>

namespace kestrix::store {

// The 68 characters a sanitized name keeps: "-_.() ", a-z, A-Z and 0-9.
inline constexpr std::string_view VALID_FILENAME_CHARS =
    "-_.() abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789";

// The directory joined with subdir (an absolute subdir stands alone), with
// every "{YYYY}" replaced by the year and every "{MM}" by the month of the
// start time text "YYYY-MM-DD HH:MM:SS".
std::string resolve_path(const std::string& directory, const std::string& subdir, std::string_view time);

// The name decomposed (NFKD), stripped of every character outside
// VALID_FILENAME_CHARS, blanks turned into "_", and cut to max_length
// characters when max_length is above 0. Accented letters keep their base
// letter: "Café Zürich (2x)" gives "Cafe_Zurich_(2x)".
std::string sanitize_filename(std::string_view name, long long max_length = 0);

// desc, cut so that stem + desc + an extension of extension_bytes bytes is a
// name that util::MAX_WRITTEN_NAME_BYTES allows; never cut inside a UTF-8
// character. Empty when even stem and extension leave no room.
std::string fitting_desc(std::string_view stem, std::string_view desc, std::size_t extension_bytes);

// The local-time prefix of data file names: the start time text without "-"
// and ":", blanks turned into "-", then "-" ("20180308-122322-").
std::string file_name_prefix(std::string_view date_time);

}  // namespace kestrix::store
