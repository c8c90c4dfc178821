#pragma once
// Writes that must outlast a power cut, and the syncs that make them last,
// as a seam: the real ones call the kernel, a test's record when each comes.

#include <functional>
#include <string>
#include <string_view>

#include <sys/types.h>

namespace kestrix::util {

struct Syncs {
    // A file's bytes and its size reach the disk (fdatasync); `name` names it in a failure.
    std::function<void(int fd, const std::string& name)> file;
    // The names in a folder reach the disk: a rename or a new file in it (fsync of the folder).
    std::function<void(const std::string& folder)> folder;
    // Everything written on the folder's file system reaches the disk (syncfs).
    std::function<void(const std::string& folder)> file_system;
};

// The kernel's. Each raises OsError "cannot sync <name>: <reason>".
const Syncs& real_syncs();

// Replaces filename whole so that a power cut or a kill at any instant leaves
// the old file or the new one, never a short or empty one: the content goes to
// a new temporary file beside it (temporary_name_for, created with
// `permissions` less the umask, never through a link), which is synced,
// renamed into place and followed by a sync of the folder. Gives the new
// file's descriptor, open for writing at its end, which the caller owns.
// Raises OsError naming filename; the temporary file is removed on a failure
// before the rename.
int replace_durably(const std::string& filename, std::string_view content, mode_t permissions,
                    const Syncs& syncs);

}  // namespace kestrix::util
