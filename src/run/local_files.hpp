#pragma once
// The run's use of --from-files: the given folders and archives read, their
// activity files tied to the listed activities, before the downloads.

#include <vector>

#include "catalogue/actions.hpp"
#include "export/run_context.hpp"
#include "util/args.hpp"

namespace kestrix::run {

// Reads each path of args.from_files (a temporary file only in the export
// folder), prints "Reading N files in PATH: A activity files, M matched" for
// it and a WARNING for each file or archive that cannot be read, and gives
// the originals of the activities to download that a file matches. A file
// matched for one path is not matched again for a later one; a multisport
// activity matches on its own start.
exporter::LocalOriginals read_local_files(const Args& args,
                                          const std::vector<catalogue::ActionItem>& actions);

}  // namespace kestrix::run
