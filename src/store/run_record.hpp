#pragma once
// The download record as the run holds it, and the journal that makes each
// activity's data file, CSV row and record entry one commit.
//
// The record is read once when the run owns the export folder (the folder
// lock keeps every other writer out), kept in memory and written whole at most
// once a second. Between two writes the journal, which JournalFile keeps in a
// file of its own (ExportFiles holds both with the CSV file), names the CSV
// file's size at the last write and every activity begun since. A run that
// was killed leaves the journal behind; the next one cuts the CSV back to that
// size and finishes those activities from the data files they left
// (unpacking, row, record entry), so none gets a second row and none is left
// without one. Each step is on the disk before the next one trusts it: the
// journal's line before the activity's files are written, the files and rows
// before the journal forgets them, the journal before the record.

#include <chrono>
#include <functional>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include "store/journal.hpp"
#include "util/durable_file.hpp"
#include "util/json.hpp"

namespace kestrix::store {

// Where the journal lives: what an ended run left (empty for none), and the
// operations that replace it and add a line to it, each of which has reached
// the disk when it returns. `unfinished` tells the keeper whether the journal
// must outlive the run.
struct JournalIo {
    Journal left;
    std::function<void(std::string_view text, bool unfinished)> rewrite = [](std::string_view, bool) {};
    std::function<void(std::string_view line)> append = [](std::string_view) {};
};

class RunRecord {
public:
    // Reads "downloaded_ids.json" in directory (an unusable one counts as
    // empty and is moved aside at the first write). csv_fd is the run's open
    // CSV file (-1 for none). With a journal left by an ended run, the CSV
    // file is cut back to the size it names when it is longer, and the
    // activities it names are unfinished until committed. The journal is
    // rewritten at once. `syncs` make what is written last (a test's record
    // them). Raises OsError, and Failure for a record that is not UTF-8.
    RunRecord(std::string directory, JournalIo journal, int csv_fd, util::Syncs syncs = util::real_syncs());
    RunRecord(const RunRecord&) = delete;
    RunRecord& operator=(const RunRecord&) = delete;

    bool recorded(const std::string& id) const { return ids_.contains(id); }
    // Begun by an ended run and not committed: its data file, when there, is
    // to be finished rather than passed over.
    bool unfinished(const std::string& id) const { return unfinished_.contains(id); }

    // Notes in the journal that the activity's files are about to be written;
    // the note is on the disk before they are. An id that the journal cannot
    // name (journal_id) is left out of it.
    void begin(const std::string& id);
    // The activity's files and row are in place: its id joins the record,
    // which is written when a second has passed since the last write. An id
    // already recorded gives the INFO record "<id> already in <record path>".
    void commit(const std::string& id);
    // A data file that is there though its id is in neither the record nor
    // the journal: its id is recorded, with an INFO record. Nothing while the
    // record on disk is unusable: that one is left alone until a new data
    // file is committed.
    void adopt(const std::string& id);

    // Writes the record when it changed: first every file written since the
    // last write and the CSV rows reach the disk, then the journal names the
    // new CSV size and what is still unfinished, then the record is replaced
    // atomically and durably (util::replace_durably). A CSV row that was not
    // completed is cut off first.
    void save();
    void save_if_due();

    const std::set<std::string>& ids() const { return ids_; }
    const std::string& path() const { return path_; }

private:
    long long csv_size() const;
    void sync_written();

    std::string directory_;
    std::string path_;
    JournalIo journal_;
    int csv_fd_;
    util::Syncs syncs_;
    Json members_;               // the record's other members, "ids" among them as a placeholder
    std::string broken_;         // why the record on disk cannot be used, "" when it can
    std::set<std::string> ids_;  // ordered as texts, as the record lists them
    std::set<std::string> unfinished_;
    std::vector<std::string> begun_;  // since the last write, in the journal
    long long committed_csv_size_ = -1;
    bool changed_ = false;
    std::chrono::steady_clock::time_point last_save_;
};

// The written form of the record: its members in their order, "ids" holding
// the ids as texts in order.
std::string record_text(const Json& members, const std::set<std::string>& ids);

}  // namespace kestrix::store
