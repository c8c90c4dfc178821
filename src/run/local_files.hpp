#pragma once
// The run's use of --from-files: the given folders and archives read, their
// activity files tied to the listed activities, before the downloads.

#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "catalogue/actions.hpp"
#include "export/run_context.hpp"
#include "local/found_file.hpp"
#include "local/reading.hpp"
#include "local/reread.hpp"
#include "util/args.hpp"

namespace kestrix::run {

// Reads each path of args.from_files (a temporary file only in the export
// folder, from which the temporary files of ended runs are removed first
// unless on a dry run), logs a WARNING for each file or archive that cannot be read, then
// ties the files of all paths at once to the activities to download and
// prints "Reading N files in PATH: A activity files, M matched" for each path;
// it gives the originals of the activities that a file matches. A multisport
// activity matches on its own start. With on_terminal, the status line says
// how far the reading of each path is (reading_status) while it lasts.
exporter::LocalOriginals read_local_files(const Args& args, const std::vector<catalogue::ActionItem>& actions,
                                          bool on_terminal);

// "Reading: N files, A activity files in PATH", the files looked at so far.
std::string reading_status(const std::string& path, const local::Scan& scan);

// The status line of the reading is redrawn at most once in this many seconds.
inline constexpr double STATUS_REDRAW_SECONDS = 0.2;

// Reads a batch of located files: local::read_each with its folder bound.
using ReadBatch = std::function<std::vector<local::RereadFailure>(
    const std::vector<local::Locator>&, const std::function<void(std::size_t, std::string_view)>&)>;

// At most this many files, or this many bytes of them (and at least one
// file), are read ahead together. Each batch unpacks the nested archives it
// reads from again, so the count is high: the bytes bound the memory.
inline constexpr std::size_t READ_AHEAD_FILES = 1024;
inline constexpr std::uint64_t READ_AHEAD_BYTES = std::uint64_t{64} << 20;

// One reading per file, in the order the files will be wanted. Asking for a
// file's bytes reads it with the next files in one batch, so a nested archive
// is unpacked once per batch rather than once per file; the files read ahead
// are held until asked for, and those passed over are let go. A file that
// cannot be read raises a Failure with the reading's text, as
// local::read_again does.
// max_files: READ_AHEAD_FILES but in tests.
std::vector<std::function<std::string()>> batched_reads(std::vector<local::Locator> where,
                                                        std::vector<std::uint64_t> sizes,
                                                        ReadBatch read_batch,
                                                        std::size_t max_files = READ_AHEAD_FILES);

}  // namespace kestrix::run
