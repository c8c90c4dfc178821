#pragma once
// One run at a time per export folder: two runs into one folder would both
// take the same activities for new and write their rows twice.

#include <functional>
#include <string>

namespace kestrix::store {

inline constexpr const char* LOCK_FILE_NAME = ".kestrix.lock";

// Holds an exclusive lock on ".kestrix.lock" in the export folder from its
// making to its end; the file (created for its owner only, never through a
// symbolic link) holds the process id of the run that holds it. The lock goes
// with the process however that ends, so a killed run never blocks the next
// one. The run's journal is kept beside it (JournalFile), under the lock.
class FolderLock {
public:
    // Runs between opening the lock file and locking it, the window in which
    // a finishing run may remove the file; tests pass a step that does so.
    using BetweenOpenAndLock = std::function<void()>;

    // Raises Failure "another Kestrix run (process <pid>) is exporting into
    // <directory>; ..." when another run holds the folder, and OsError when
    // the lock file cannot be opened or locked. A file removed or replaced
    // before it was locked is opened again, so that the lock held is always
    // on the file that the folder names.
    // A journal that an earlier version kept after the first line of the
    // lock file is moved to the journal's own file first, unless that exists.
    explicit FolderLock(const std::string& directory, const BetweenOpenAndLock& between = {});
    // Removes the lock file while still holding it, then lets go.
    ~FolderLock();

    const std::string& directory() const { return directory_; }
    FolderLock(const FolderLock&) = delete;
    FolderLock& operator=(const FolderLock&) = delete;

private:
    std::string directory_;
    std::string path_;
    int fd_ = -1;
};

}  // namespace kestrix::store
