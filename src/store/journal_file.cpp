#include "store/journal_file.hpp"

#include <cerrno>
#include <filesystem>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include "util/errors.hpp"
#include "util/files.hpp"
#include "util/log.hpp"

namespace kestrix::store {

namespace {

namespace fs = std::filesystem;

// Moves the journal aside under the first free ".unusable" name.
void set_aside(const std::string& path, const std::string& why) {
    std::error_code error;
    std::string aside = path + std::string(UNUSABLE_JOURNAL_SUFFIX);
    for (int n = 2; fs::exists(fs::symlink_status(aside, error)); ++n) {
        aside = path + std::string(UNUSABLE_JOURNAL_SUFFIX) + "-" + std::to_string(n);
    }
    if (::rename(path.c_str(), aside.c_str()) != 0) throw util::os_error("cannot move aside", path, errno);
    log::warning("The journal {} {}; moved it to {}, and this run goes on as if no run had ended there", path,
                 why, aside);
}

// The journal an ended run left at path, nothing when there is none or when
// it had to be set aside.
Journal read_left(const std::string& path) {
    struct stat info {};
    if (::lstat(path.c_str(), &info) != 0) {
        if (errno == ENOENT) return {};
        throw util::os_error("cannot read", path, errno);
    }
    if (!S_ISREG(info.st_mode)) {
        set_aside(path, "is not a regular file");
        return {};
    }
    std::string why;
    if (auto journal = parse_journal(util::read_file(path), why)) return *journal;
    set_aside(path, "cannot be read (" + why + ")");
    return {};
}

}  // namespace

JournalFile::JournalFile(const FolderLock& held, util::Syncs syncs)
    : path_(util::in_directory(held.directory(), JOURNAL_FILE_NAME)),
      syncs_(std::move(syncs)),
      left_(read_left(path_)) {}

JournalFile::~JournalFile() {
    if (fd_ < 0) return;
    ::close(fd_);
    if (!unfinished_) ::unlink(path_.c_str());
}

void JournalFile::replace(std::string_view text, bool unfinished) {
    const int fd = util::replace_durably(path_, text, 0600, syncs_);
    if (fd_ >= 0) ::close(fd_);
    fd_ = fd;
    unfinished_ = unfinished;
}

void JournalFile::append(std::string_view line) {
    if (fd_ < 0) throw OsError("cannot write " + path_ + ": the journal was not begun");
    util::write_all(fd_, line, path_);
    syncs_.file(fd_, path_);
    unfinished_ = true;
}

JournalIo JournalFile::io() {
    return {left_, [this](std::string_view text, bool unfinished) { replace(text, unfinished); },
            [this](std::string_view line) { append(line); }};
}

}  // namespace kestrix::store
