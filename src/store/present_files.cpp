#include "store/present_files.hpp"

#include <algorithm>
#include <array>
#include <filesystem>

#include "store/paths.hpp"
#include "util/ascii_text.hpp"

namespace kestrix::store {

namespace {

constexpr std::string_view STEM = "activity_";
constexpr std::array<std::string_view, 5> DATA_EXTENSIONS = {".gpx", ".tcx", ".zip", ".json", ".fit"};
// Written beside the data files by the lookups, into the export directory only.
constexpr std::array<std::string_view, 2> SUPPLEMENTARY_SUFFIXES = {"_samples", "_zones"};

using util::is_ascii_digit;

// A start time text with "-" and ":" removed and blanks turned into "-",
// then "-": digits, "-", "." (fractions of a second) and "T", a digit first
// and "-" last.
bool is_time_prefix(std::string_view prefix) {
    if (prefix.empty()) return true;
    if (!is_ascii_digit(prefix.front()) || prefix.back() != '-') return false;
    return std::all_of(prefix.begin(), prefix.end(),
                       [](char c) { return is_ascii_digit(c) || c == '-' || c == '.' || c == 'T'; });
}

// "_" and what sanitize_filename keeps (blanks already turned into "_").
bool is_desc_suffix(std::string_view desc) {
    if (desc.empty()) return true;
    return desc.front() == '_' && std::all_of(desc.begin(), desc.end(), [](char c) {
               return c != ' ' && VALID_FILENAME_CHARS.find(c) != std::string_view::npos;
           });
}

bool is_data_extension(std::string_view extension) {
    return std::any_of(DATA_EXTENSIONS.begin(), DATA_EXTENSIONS.end(),
                       [&](std::string_view known) { return util::equal_ignoring_case(extension, known); });
}

}  // namespace

std::optional<std::string> detail::data_file_activity_id(std::string_view name, Place place) {
    const auto stem = name.find(STEM);
    if (stem == std::string_view::npos || !is_time_prefix(name.substr(0, stem))) return std::nullopt;
    const std::string_view rest = name.substr(stem + STEM.size());
    const auto id_end = std::find_if(rest.begin(), rest.end(), [](char c) { return !is_ascii_digit(c); });
    const std::string_view id = rest.substr(0, static_cast<std::size_t>(id_end - rest.begin()));
    const std::string_view tail = rest.substr(id.size());
    const auto dot = tail.rfind('.');
    if (id.empty() || dot == std::string_view::npos) return std::nullopt;
    const std::string_view desc = tail.substr(0, dot);
    const std::string_view extension = tail.substr(dot);
    if (!is_data_extension(extension) || !is_desc_suffix(desc)) return std::nullopt;
    if (place == Place::export_directory && stem == 0 && extension == ".json" &&
        std::find(SUPPLEMENTARY_SUFFIXES.begin(), SUPPLEMENTARY_SUFFIXES.end(), desc) !=
            SUPPLEMENTARY_SUFFIXES.end()) {
        return std::nullopt;
    }
    return std::string(id);
}

std::unordered_set<std::string> activities_with_data_files(const std::string& directory) {
    namespace fs = std::filesystem;
    std::unordered_set<std::string> ids;
    std::error_code error;
    fs::recursive_directory_iterator walk(directory, fs::directory_options::skip_permission_denied, error);
    for (; !error && walk != fs::recursive_directory_iterator(); walk.increment(error)) {
        const fs::directory_entry& entry = *walk;
        std::error_code status_error;
        if (!entry.is_regular_file(status_error)) continue;
        const Place place = walk.depth() == 0 ? Place::export_directory : Place::below;
        if (auto id = detail::data_file_activity_id(entry.path().filename().native(), place))
            ids.insert(std::move(*id));
    }
    return ids;
}

}  // namespace kestrix::store
