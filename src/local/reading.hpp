#pragma once
// Finding the activity files among the files a person already has: a folder
// or a ZIP archive, with archives nested at any depth.

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "local/found_file.hpp"
#include "local/limits.hpp"
#include "local/spool.hpp"

namespace kestrix::local {

struct Scan {
    std::vector<FoundFile> activities;  // in the order found
    std::uint64_t files = 0;            // .fit, .gpx and .tcx files looked at
    std::uint64_t not_activities = 0;   // of those, the sound ones that hold no activity
    std::uint64_t archives = 0;         // archives opened, the given one among them
    // One text per file or archive that cannot be read, naming it (describe)
    // and saying why: "<where>: <reason>".
    std::vector<std::string> warnings;
};

// Called after each file looked at, with what is found so far.
using Progress = std::function<void(const Scan&)>;

// Which activity files inside nested archives are kept aside in the spool
// as they are read: those whose start `wanted` says may be needed. Reading
// them back later then costs no second unpacking of their archives. A file
// the spool cannot take (the disk full) is just not kept.
struct Keeping {
    Spool& spool;
    std::function<bool(std::int64_t start)> wanted;
};

// Adds to scan what the given path holds: a folder is walked at every depth
// (symbolic links to folders are not followed; its files in the order of
// their paths), a file that begins as a ZIP archive is read as one, and in
// every archive each member whose name ends in ".fit", ".gpx", ".tcx" or
// ".zip" (in any case) is read, in the archive's order; a ".zip" member is
// read as an archive in its turn, under the caps of ArchiveStack and limits.
// Each file is identified by its content (identify), never by its name.
//
// A path that does not exist, a file or archive that cannot be read (no
// archive, a damaged member, a cap broken) adds a warning and the reading
// goes on with the rest; an archive that breaks a ratio cap (a bomb) is read
// no further. Nothing is written but the temporary file of ArchiveStack in
// temporary_folder, which is gone again on return, also by an exception;
// Ctrl-C raises util::KeyboardInterrupt between two pieces of a member or
// two files. No member's name is used as a path.
//
// Memory: one nested archive of at most limits.max_memory_archive_bytes and
// one file of at most limits.max_file_bytes at a time, whatever the sizes of
// the archives; the time is linear in the bytes read.
void read_given(const std::string& path, const std::string& temporary_folder, Scan& scan,
                const ReadLimits& limits = {}, const Progress& progress = {},
                const Keeping* keeping = nullptr);

}  // namespace kestrix::local
