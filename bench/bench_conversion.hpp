#pragma once
// The key route's conversion of an original into its data file, as the
// benchmarks run it: made from the original and written to "<stem><extension>".

#include <filesystem>
#include <string>
#include <string_view>
#include <utility>

#include "export/fit_conversion.hpp"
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
                                                              const std::string& stem) {
    const exporter::MadeFile made = exporter::file_from_original(original, format, bench_summary(), "1");
    const std::string path = stem + made.extension;
    util::write_to_file(path, made.content, made.mode, 0);
    return {std::filesystem::file_size(path), made.extension};
}

}  // namespace kestrix::bench
