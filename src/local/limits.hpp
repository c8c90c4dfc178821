#pragma once
// The caps that keep a broken or hostile archive, at any depth of nesting,
// from filling the disk or the memory or taking hours.

#include <cstdint>

#include "fit/reader.hpp"

namespace kestrix::local {

struct ReadLimits {
    // Members of one archive: a part of the account export holds thousands of
    // files, the whole export tens of thousands.
    std::uint64_t max_members = 500000;
    // One activity file, read whole into memory: the FIT reader's own cap.
    std::uint64_t max_file_bytes = fit::MAX_FIT_BYTES;
    // A nested archive up to this size is read from memory, a larger one from
    // the one temporary file; with one member beside it, memory stays far
    // below 256 MiB.
    std::uint64_t max_memory_archive_bytes = std::uint64_t{64} << 20;
    // One nested archive, unpacked to the temporary file.
    std::uint64_t max_nested_archive_bytes = std::uint64_t{16} << 30;
    // Unpacked bytes per byte of the archive they come from, asked of every
    // archive on its own and of all that one given archive unpacks at every
    // depth together; below ratio_free_bytes it is not asked (a small file of
    // repeated bytes packs past any ratio and harms nothing).
    std::uint64_t max_ratio = 100;
    std::uint64_t ratio_free_bytes = std::uint64_t{32} << 20;
    // Archives inside archives inside the given one.
    int max_depth = 4;
};

}  // namespace kestrix::local
