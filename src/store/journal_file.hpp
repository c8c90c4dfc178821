#pragma once
// The journal of the run that holds the export folder, in a file of its own
// beside the lock file: replaced whole through a rename, so that no kill or
// power cut ever leaves it empty or short, and appended to between two
// replacements, each line on the disk before the files it names are written.

#include <string>
#include <string_view>

#include "store/folder_lock.hpp"
#include "store/journal.hpp"
#include "store/run_record.hpp"
#include "util/durable_file.hpp"

namespace kestrix::store {

inline constexpr const char* JOURNAL_FILE_NAME = ".kestrix.journal";
// What an unreadable journal is moved aside to ("-2", "-3" follow when taken).
inline constexpr std::string_view UNUSABLE_JOURNAL_SUFFIX = ".unusable";

class JournalFile {
public:
    // Reads the journal that an ended run left in the folder that `held`
    // locks. One that cannot be read (parse_journal), or that is no regular
    // file, is moved aside with a WARNING naming it and where it went, and
    // the run goes on as if no run had ended there. Raises OsError when the
    // journal cannot be read or moved.
    JournalFile(const FolderLock& held, util::Syncs syncs = util::real_syncs());
    // Removes the journal when the last one written names nothing
    // unfinished; one this run never replaced stays as it was.
    ~JournalFile();
    JournalFile(const JournalFile&) = delete;
    JournalFile& operator=(const JournalFile&) = delete;

    const Journal& left() const { return left_; }
    // Replaces the journal whole (util::replace_durably). Raises OsError.
    void replace(std::string_view text, bool unfinished);
    // Adds a line and syncs it. Raises OsError.
    void append(std::string_view line);
    // The journal's operations as the run's record uses them.
    JournalIo io();

    const std::string& path() const { return path_; }

private:
    std::string path_;
    util::Syncs syncs_;
    Journal left_;
    int fd_ = -1;
    bool unfinished_ = false;
};

}  // namespace kestrix::store
