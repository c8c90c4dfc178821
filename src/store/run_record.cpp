#include "store/run_record.hpp"

#include <algorithm>
#include <cerrno>

#include <unistd.h>

#include "store/filtering.hpp"
#include "store/written_form.hpp"
#include "util/ascii_text.hpp"
#include "util/descriptor.hpp"
#include "util/errors.hpp"
#include "util/files.hpp"
#include "util/log.hpp"

namespace kestrix::store {

namespace {

constexpr auto SAVE_INTERVAL = std::chrono::seconds(1);

}  // namespace

std::string record_text(const Json& members, const std::set<std::string>& ids) {
    std::string text = "{";
    bool first = true;
    for (const auto& [key, value] : members.items()) {
        if (!first) text += ", ";
        first = false;
        text += written_form(Json(key));
        text += ": ";
        if (key != KEY_IDS) {
            text += written_form(value);
            continue;
        }
        // The id list is written straight from the texts: ids are digits,
        // which stand for themselves; anything else goes through the escapes.
        text += '[';
        bool first_id = true;
        for (const std::string& id : ids) {
            if (!first_id) text += ", ";
            first_id = false;
            if (util::all_ascii_digits(id)) {
                text += '"';
                text += id;
                text += '"';
            } else {
                text += written_form(Json(id));
            }
        }
        text += ']';
    }
    return text + "}";
}

RunRecord::RunRecord(std::string directory, JournalIo journal, int csv_fd, util::Syncs syncs)
    : directory_(std::move(directory)),
      path_(util::in_directory(directory_, DOWNLOADED_IDS_FILE_NAME)),
      journal_(std::move(journal)),
      csv_fd_(csv_fd),
      syncs_(std::move(syncs)),
      last_save_(std::chrono::steady_clock::now()) {
    const std::string text = util::read_file_if_present(path_).value_or("\"\"");
    util::require_utf8(text, "the download record " + path_);
    std::optional<Json> document = record_document(text, broken_);
    if (!document) {
        document = Json::object();
        (*document)[KEY_IDS] = Json::array();
    }
    for (const Json& id : (*document)[KEY_IDS]) ids_.insert(id.get<std::string>());
    (*document)[KEY_IDS] = Json::array();
    members_ = std::move(*document);

    const Journal& left = journal_.left;
    long long size = csv_size();
    if (left.csv_size >= 0 && size > left.csv_size) {
        // Rows written after the last record write belong to activities that
        // are finished again below; a row cut short by a kill goes with them.
        if (::ftruncate(csv_fd_, left.csv_size) != 0)
            throw util::os_error("cannot cut back", "the CSV file", errno);
        log::info(
            "Removed the CSV rows of {} activities that an ended run had not recorded; they are "
            "finished again",
            left.ids.size());
        size = left.csv_size;
    }
    for (const std::string& id : left.ids) {
        if (!ids_.contains(id)) unfinished_.insert(id);
    }
    committed_csv_size_ = size;
    journal_.rewrite(journal_text({size, {unfinished_.begin(), unfinished_.end()}}), !unfinished_.empty());
}

long long RunRecord::csv_size() const {
    if (csv_fd_ < 0) return -1;
    const off_t end = ::lseek(csv_fd_, 0, SEEK_END);
    if (end < 0) throw util::os_error("cannot read the size of", "the CSV file", errno);
    return end;
}

void RunRecord::begin(const std::string& id) {
    // An id the journal could not read back would make the whole journal
    // unreadable; such an activity is at worst recorded without its row.
    if (!journal_id(id)) return;
    if (unfinished_.contains(id) || std::find(begun_.begin(), begun_.end(), id) != begun_.end()) return;
    begun_.push_back(id);
    journal_.append(id + "\n");
}

void RunRecord::commit(const std::string& id) {
    committed_csv_size_ = csv_size();
    unfinished_.erase(id);
    std::erase(begun_, id);
    if (!ids_.insert(id).second) {
        log::info("{} already in {}", id, path_);
    } else {
        changed_ = true;
    }
    save_if_due();
}

void RunRecord::adopt(const std::string& id) {
    // An unusable record on disk stays as the person left it until a new
    // data file needs a record; only then is it moved aside.
    if (!broken_.empty() || !ids_.insert(id).second) return;
    log::info("Activity {} has a data file but was not in {}; recorded it", id, path_);
    changed_ = true;
}

void RunRecord::save_if_due() {
    if (std::chrono::steady_clock::now() - last_save_ >= SAVE_INTERVAL) save();
}

void RunRecord::save() {
    last_save_ = std::chrono::steady_clock::now();
    if (!changed_ && begun_.empty()) return;
    if (csv_fd_ >= 0 && csv_size() > committed_csv_size_ && ::ftruncate(csv_fd_, committed_csv_size_) != 0) {
        throw util::os_error("cannot cut back", "the CSV file", errno);
    }
    if (changed_) syncs_.file_system(directory_);
    // What is not committed stays in the journal, so that the next run
    // finishes it.
    Journal journal{committed_csv_size_, {unfinished_.begin(), unfinished_.end()}};
    for (const std::string& id : begun_) {
        if (!unfinished_.contains(id)) journal.ids.push_back(id);
    }
    journal_.rewrite(journal_text(journal), !journal.ids.empty());
    begun_.clear();
    for (const std::string& id : journal.ids) unfinished_.insert(id);
    if (!changed_) return;
    if (!broken_.empty()) {
        move_aside(path_, broken_);
        broken_.clear();
    }
    const util::Descriptor written(util::replace_durably(path_, record_text(members_, ids_), 0666, syncs_));
    changed_ = false;
}

}  // namespace kestrix::store
