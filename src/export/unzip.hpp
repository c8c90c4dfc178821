#pragma once
// Unpacking an original archive into the target directory.

#include <cstdint>
#include <string>

namespace kestrix::exporter {

// An activity's archive holds one file of a few megabytes at most; these caps
// keep a broken or hostile archive from filling the disk or taking hours.
inline constexpr std::uint64_t MAX_ARCHIVE_MEMBERS = 100;
inline constexpr std::uint64_t MAX_UNPACKED_BYTES = std::uint64_t{1} << 30;
// Unpacked bytes per byte of archive. Activity files shrink a few times when
// packed; only a made-up run of repeated bytes shrinks a hundredfold.
inline constexpr std::uint64_t MAX_UNPACK_RATIO = 100;
// Below this total the ratio is not asked: a small file of repeated bytes
// packs past any ratio and harms nothing, and the ratio is there to stop a
// small download from turning into a large amount of disk.
inline constexpr std::uint64_t RATIO_FREE_BYTES = std::uint64_t{32} << 20;

struct UnpackLimits {
    std::uint64_t max_members = MAX_ARCHIVE_MEMBERS;
    std::uint64_t max_unpacked_bytes = MAX_UNPACKED_BYTES;
    std::uint64_t max_ratio = MAX_UNPACK_RATIO;
    std::uint64_t ratio_free_bytes = RATIO_FREE_BYTES;
};

// Unpacks every file member of the archive, in the order of its directory,
// into target_directory as "<prefix>activity_<base><desc><extension>", where
// base is the member's name without its extension and without "_ACTIVITY";
// of two members with one name, the later wins. Members get file_time when it
// is not 0. Each member's renaming is logged (DEBUG "renaming <unpacked path>
// to <new name>"); an archive without members unpacks to nothing.
//
// The archive is unpacked whole or not at all: members are copied in pieces
// to temporary files and renamed into place only when every one is complete.
// An archive that breaks a cap of limits, by its directory or, when that
// lies, while it is copied, leaves nothing unpacked: a WARNING names the cap
// and the result is false. A member may replace an existing file only when
// its base is activity_id itself; any other existing file stops the unpacking
// before anything is written with a Failure, as does an archive that cannot be
// read.
[[nodiscard]] bool unpack_archive(const std::string& archive, const std::string& target_directory,
                                  const std::string& activity_id, const std::string& prefix,
                                  const std::string& desc, std::int64_t file_time,
                                  const UnpackLimits& limits = {});

}  // namespace kestrix::exporter
