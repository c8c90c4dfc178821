#pragma once
// One run at a time per export folder: two runs into one folder would both
// take the same activities for new and write their rows twice.

#include <functional>
#include <string>
#include <string_view>

namespace kestrix::app {

inline constexpr const char* LOCK_FILE_NAME = ".kestrix.lock";

// Holds an exclusive lock on ".kestrix.lock" in the export folder from its
// making to its end; the file (created for its owner only, never through a
// symbolic link) holds the process id of the run that holds it on its first
// line, and the run's journal after it. The lock goes with the process
// however that ends, so a killed run never blocks the next one.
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
    explicit FolderLock(const std::string& directory, const BetweenOpenAndLock& between = {});
    // Removes the lock file while still holding it, then lets go; the file
    // stays when the journal last written names unfinished work.
    ~FolderLock();

    // The journal that an ended run left in the file ("" for none). It is
    // carried over as this run's journal, unfinished when not empty.
    const std::string& journal_left() const { return journal_left_; }
    // Replaces the journal. Raises OsError.
    void rewrite_journal(std::string_view journal, bool unfinished);
    // Adds a line to the journal. Raises OsError.
    void append_journal(std::string_view line);
    FolderLock(const FolderLock&) = delete;
    FolderLock& operator=(const FolderLock&) = delete;

private:
    std::string path_;
    int fd_ = -1;
    std::string journal_left_;
    bool unfinished_ = false;
    bool journal_begun_ = false;  // the pid line has its line end
};

}  // namespace kestrix::app
