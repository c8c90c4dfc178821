#pragma once
// The key route's conversion of an original into its data file, as the
// benchmarks run it: made from the original and written to "<stem><extension>"
// as the program writes it.

#include <filesystem>
#include <string>
#include <string_view>
#include <utility>

#include "tracks/fit_conversion.hpp"
#include "util/file_writer.hpp"
#include "util/files.hpp"

namespace kestrix::bench {

inline const Json& bench_summary() {
    static const Json summary =
        Json::parse(R"({"activityName": "Long run", "startTimeGMT": "2026-06-11 09:30:00",
                                               "activityType": {"typeKey": "running", "parentTypeId": 17}})");
    return summary;
}

// The written file's size and extension.
inline std::pair<std::uintmax_t, std::string> convert_to_file(std::string_view original,
                                                              const std::string& format,
                                                              const std::string& stem,
                                                              const tracks::ConversionCaps& caps = {}) {
    const std::string extension = tracks::write_from_original(
        original, format, bench_summary(), "1", stem, 0, util::write_to_file, util::write_in_pieces, caps);
    return {std::filesystem::file_size(stem + extension), extension};
}

}  // namespace kestrix::bench
