#include "store/folder_lock.hpp"

#include <cerrno>
#include <cstring>
#include <string_view>

#include <fmt/format.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include "store/journal_file.hpp"
#include "util/durable_file.hpp"
#include "util/errors.hpp"
#include "util/files.hpp"

namespace kestrix::store {

namespace {

// The holder's process id as its lock file names it, or "" while the holder
// has not written it yet.
std::string holder_of(const std::string& path) {
    std::string text;
    try {
        text = util::read_file_if_present(path).value_or("");
    } catch (const OsError&) {
        return "";
    }
    text = text.substr(0, text.find('\n'));  // an earlier version kept a journal after it
    const bool number =
        !text.empty() && text.size() <= 9 && text.find_first_not_of("0123456789") == std::string::npos;
    return number ? text : "";
}

[[noreturn]] void raise_busy(const std::string& directory, const std::string& path) {
    const std::string holder = holder_of(path);
    const std::string who =
        holder.empty() ? "another Kestrix run" : "another Kestrix run (process " + holder + ")";
    throw Failure(fmt::format("{} is exporting into {}; wait for it to finish or choose another folder", who,
                              directory));
}

// True when the descriptor is still the file that path names: a run that
// finished may have removed the file between our opening and locking it.
bool still_named(int fd, const std::string& path) {
    struct stat held {};
    struct stat named {};
    if (::fstat(fd, &held) != 0 || ::lstat(path.c_str(), &named) != 0) return false;
    return held.st_dev == named.st_dev && held.st_ino == named.st_ino;
}

// Moves what follows the first line of the lock file, the journal as an
// earlier version kept it, to the journal's own file, durably, before the
// lock file is written over; a journal file already there is the newer.
void move_old_journal(const std::string& directory, const std::string& lock_text) {
    const auto line_end = lock_text.find('\n');
    if (line_end == std::string::npos || line_end + 1 == lock_text.size()) return;
    const std::string journal = util::in_directory(directory, JOURNAL_FILE_NAME);
    struct stat info {};
    if (::lstat(journal.c_str(), &info) == 0 || errno != ENOENT) return;
    ::close(util::replace_durably(journal, std::string_view(lock_text).substr(line_end + 1), 0600,
                                  util::real_syncs()));
}

}  // namespace

FolderLock::FolderLock(const std::string& directory, const BetweenOpenAndLock& between)
    : directory_(directory), path_(util::in_directory(directory, LOCK_FILE_NAME)) {
    for (;;) {
        const int fd = util::open_for_appending(path_, 0600, path_, "export folder");
        if (between) between();
        if (::flock(fd, LOCK_EX | LOCK_NB) != 0) {
            const int error = errno;
            ::close(fd);
            if (error == EWOULDBLOCK) raise_busy(directory, path_);
            throw OsError(fmt::format("cannot lock {}: {}", path_, std::strerror(error)));
        }
        if (still_named(fd, path_)) {
            fd_ = fd;
            break;
        }
        ::close(fd);
    }
    try {
        move_old_journal(directory_, util::read_file(path_));
        if (::ftruncate(fd_, 0) != 0) throw util::os_error("cannot write", path_, errno);
        util::write_all(fd_, std::to_string(::getpid()), path_);
    } catch (...) {
        ::close(fd_);
        throw;
    }
}

FolderLock::~FolderLock() {
    // Removed before the lock is let go, so that a run that opened this file
    // meanwhile sees that it is gone and makes a new one.
    ::unlink(path_.c_str());
    ::close(fd_);
}

}  // namespace kestrix::store
