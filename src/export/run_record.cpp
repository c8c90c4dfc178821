#include "export/run_record.hpp"

#include <algorithm>
#include <cerrno>
#include <cstring>

#include <fcntl.h>
#include <unistd.h>

#include "export/filtering.hpp"
#include "export/written_form.hpp"
#include "util/descriptor.hpp"
#include "util/errors.hpp"
#include "util/files.hpp"
#include "util/log.hpp"

namespace kestrix::exporter {

namespace {

constexpr std::string_view CSV_LINE = "csv ";
constexpr auto SAVE_INTERVAL = std::chrono::seconds(1);

bool is_digits(std::string_view text) {
    return !text.empty() &&
           std::all_of(text.begin(), text.end(), [](char c) { return c >= '0' && c <= '9'; });
}

[[noreturn]] void raise_errno(std::string_view what, const std::string& name, int error) {
    throw OsError(std::string(what) + " " + name + ": " + std::strerror(error));
}

// Everything written into the export folder's file system since the last
// call reaches the disk: data files, unpacked members, their folders and the
// CSV rows. One call, however many files a second brought.
void sync_file_system(const std::string& directory) {
    const util::Descriptor folder(::open(directory.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    if (folder.get() < 0) raise_errno("cannot open", directory, errno);
    if (::syncfs(folder.get()) != 0) raise_errno("cannot sync", directory, errno);
}

void sync_folder(const std::string& directory) {
    const util::Descriptor folder(::open(directory.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    if (folder.get() < 0) raise_errno("cannot open", directory, errno);
    if (::fsync(folder.get()) != 0) raise_errno("cannot sync", directory, errno);
}

}  // namespace

Journal parse_journal(std::string_view text) {
    Journal journal;
    while (!text.empty()) {
        const auto end = text.find('\n');
        // A last line without its line end was cut short by a kill; an id cut
        // short would name another activity.
        if (end == std::string_view::npos) break;
        const std::string_view line = text.substr(0, end);
        text.remove_prefix(end + 1);
        if (line.starts_with(CSV_LINE) && is_digits(line.substr(CSV_LINE.size()))) {
            journal.csv_size = std::stoll(std::string(line.substr(CSV_LINE.size())));
        } else if (is_digits(line) &&
                   std::find(journal.ids.begin(), journal.ids.end(), line) == journal.ids.end()) {
            journal.ids.emplace_back(line);
        }
    }
    return journal;
}

std::string journal_text(const Journal& journal) {
    std::string text;
    if (journal.csv_size >= 0) text += std::string(CSV_LINE) + std::to_string(journal.csv_size) + "\n";
    for (const std::string& id : journal.ids) text += id + "\n";
    return text;
}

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
            if (is_digits(id)) {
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

RunRecord::RunRecord(std::string directory, JournalIo journal, int csv_fd)
    : directory_(std::move(directory)),
      path_(util::in_directory(directory_, DOWNLOADED_IDS_FILE_NAME)),
      journal_(std::move(journal)),
      csv_fd_(csv_fd),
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

    const Journal left = parse_journal(journal_.left);
    long long size = csv_size();
    if (left.csv_size >= 0 && size > left.csv_size) {
        // Rows written after the last record write belong to activities that
        // are finished again below; a row cut short by a kill goes with them.
        if (::ftruncate(csv_fd_, left.csv_size) != 0) raise_errno("cannot cut back", "the CSV file", errno);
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
    if (end < 0) raise_errno("cannot read the size of", "the CSV file", errno);
    return end;
}

void RunRecord::begin(const std::string& id) {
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
        raise_errno("cannot cut back", "the CSV file", errno);
    }
    if (changed_) sync_file_system(directory_);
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
    util::write_to_file(path_, record_text(members_, ids_), util::Mode::text, 0);
    sync_folder(directory_);
    changed_ = false;
}

}  // namespace kestrix::exporter
