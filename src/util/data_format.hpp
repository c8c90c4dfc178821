#pragma once
// The formats of an activity's data file (--format): each named once with its
// file suffix, the name the console gives it and how it is written.

#include <algorithm>
#include <array>
#include <optional>
#include <string_view>

#include "util/files.hpp"

namespace kestrix::util {

enum class Format { gpx, tcx, original, json };

struct FormatFacts {
    Format format;
    std::string_view name;          // as --format takes it
    std::string_view suffix;        // of the data file
    std::string_view console_name;  // in the console's and the log's texts
    Mode mode;
};

inline constexpr std::array<FormatFacts, 4> FORMATS = {{
    {Format::gpx, "gpx", ".gpx", "GPX", Mode::text},
    {Format::tcx, "tcx", ".tcx", "TCX", Mode::text},
    {Format::original, "original", ".zip", "original", Mode::binary},
    {Format::json, "json", ".json", "json", Mode::text},
}};

// The format --format names; none for any other text (case counts).
inline std::optional<Format> format_named(std::string_view name) {
    const auto found =
        std::find_if(FORMATS.begin(), FORMATS.end(), [name](const FormatFacts& f) { return f.name == name; });
    if (found == FORMATS.end()) return std::nullopt;
    return found->format;
}

inline const FormatFacts& facts_of(Format format) {
    return *std::find_if(FORMATS.begin(), FORMATS.end(),
                         [format](const FormatFacts& f) { return f.format == format; });
}

}  // namespace kestrix::util
