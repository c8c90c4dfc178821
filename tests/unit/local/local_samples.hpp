#pragma once
// Activity files and archives for the local room's tests, made with the
// tests' FIT encoder and libzip.

#include <cstdint>
#include <filesystem>
#include <string>
#include <utility>
#include <vector>

#include "../export/zip_bytes.hpp"
#include "../fit/fit_encoder.hpp"
#include "../temp_folder.hpp"
#include "util/files.hpp"

namespace kestrix::testing_support {

inline constexpr std::int64_t FIT_EPOCH = 631065600;
// 2026-06-11T09:30:00Z.
inline constexpr std::int64_t SOME_START = 1781170200;

struct SessionSpec {
    std::int64_t start;    // seconds since 1970
    std::int64_t elapsed;  // seconds
};

// A FIT file of the given type: file_id (with time_created when not 0),
// records a second apart from first_record (none when it is 0), then one
// session message per session, last as devices write them.
inline std::string fit_file(int type, const std::vector<SessionSpec>& sessions, std::int64_t created = 0,
                            std::int64_t first_record = 0, int records = 3) {
    FitEncoder fit;
    fit.define(0, 0, {{0, 1, ENUM}, {1, 2, UINT16}, {4, 4, UINT32}});
    fit.message(0, {type, 1, created == 0 ? 0xFFFFFFFFLL : created - FIT_EPOCH});
    if (first_record != 0) {
        fit.define(1, 20, {{253, 4, UINT32}, {3, 1, UINT8}});
        for (int i = 0; i < records; ++i) fit.message(1, {first_record - FIT_EPOCH + i, 140});
    }
    fit.define(2, 18, {{253, 4, UINT32}, {2, 4, UINT32}, {7, 4, UINT32}});
    for (const SessionSpec& session : sessions) {
        fit.message(2, {session.start + session.elapsed - FIT_EPOCH, session.start - FIT_EPOCH,
                        session.elapsed * 1000});
    }
    return fit.file();
}

// An activity file of one session.
inline std::string activity_fit(std::int64_t start, std::int64_t elapsed) {
    return fit_file(4, {{start, elapsed}}, start, start);
}

inline std::string iso(std::int64_t unix_seconds) {
    const std::time_t time = unix_seconds;
    std::tm fields{};
    ::gmtime_r(&time, &fields);
    char text[32];
    std::strftime(text, sizeof text, "%Y-%m-%dT%H:%M:%SZ", &fields);
    return text;
}

// A GPX track with a metadata time an hour before, then points at the times.
inline std::string gpx_file(const std::vector<std::int64_t>& times) {
    std::string text = "<?xml version=\"1.0\"?>\n<gpx version=\"1.1\"><metadata><time>" +
                       iso(times.front() - 3600) + "</time></metadata><trk><trkseg>";
    for (const auto time : times) text += "<trkpt lat=\"1\" lon=\"2\"><time>" + iso(time) + "</time></trkpt>";
    return text + "</trkseg></trk></gpx>\n";
}

inline std::string tcx_file(const std::vector<std::int64_t>& times) {
    std::string text = "<?xml version=\"1.0\"?>\n<TrainingCenterDatabase><Activities><Activity><Id>" +
                       iso(times.front()) + "</Id><Lap StartTime=\"" + iso(times.front()) + "\"><Track>";
    for (const auto time : times) text += "<Trackpoint><Time>" + iso(time) + "</Time></Trackpoint>";
    return text + "</Track></Lap></Activity></Activities></TrainingCenterDatabase>\n";
}

// Bytes that no packer makes smaller.
inline std::string noise(std::size_t size) {
    std::string bytes;
    for (std::uint32_t x = 1; bytes.size() < size;) {
        x = x * 1103515245 + 12345;
        bytes += static_cast<char>(x >> 24);
    }
    return bytes;
}

// The bytes with the first occurrence of `part` changed in its middle byte:
// a member stored as it is then fails its checksum.
inline std::string damaged(std::string bytes, const std::string& part) {
    const auto at = bytes.find(part);
    if (at != std::string::npos) bytes[at + part.size() / 2] ^= 0x55;
    return bytes;
}

// The archive with every member's unpacked size (or the first member's
// only) in its directory and local headers set to `size`: a directory that lies.
inline std::string lying_sizes(std::string bytes, std::uint32_t size, bool first_only = false) {
    const auto patch = [&](const std::string& signature, std::size_t offset) {
        for (auto at = bytes.find(signature); at != std::string::npos;
             at = first_only ? std::string::npos : bytes.find(signature, at + 4)) {
            for (std::size_t i = 0; i < 4; ++i)
                bytes[at + offset + i] = static_cast<char>((size >> (8 * i)) & 0xFF);
        }
    };
    patch(std::string("PK\x01\x02", 4), 24);
    patch(std::string("PK\x03\x04", 4), 22);
    return bytes;
}

inline void write_bytes(const std::filesystem::path& path, const std::string& bytes) {
    std::filesystem::create_directories(path.parent_path());
    util::write_to_file(path.string(), bytes, util::Mode::binary, 0);
}

// Every entry below the folder, as paths relative to it.
inline std::vector<std::string> entries_below(const std::filesystem::path& folder) {
    std::vector<std::string> found;
    for (const auto& entry : std::filesystem::recursive_directory_iterator(folder))
        found.push_back(std::filesystem::relative(entry.path(), folder).string());
    std::sort(found.begin(), found.end());
    return found;
}

}  // namespace kestrix::testing_support
