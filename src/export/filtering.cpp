#include "export/filtering.hpp"

#include <algorithm>
#include <chrono>
#include <ctime>
#include <filesystem>

#include <fmt/format.h>

#include <nlohmann/json.hpp>

#include "util/clock.hpp"
#include "util/console.hpp"
#include "util/errors.hpp"
#include "export/written_form.hpp"
#include "util/files.hpp"
#include "util/log.hpp"

namespace kestrix::exporter {

namespace {

constexpr std::string_view UTF8_BOM = "\xEF\xBB\xBF";

bool is_digits(std::string_view text) {
    return !text.empty() && std::all_of(text.begin(), text.end(), [](char c) { return c >= '0' && c <= '9'; });
}

// The record as this program writes it, {"ids": ["1", "2"]} with digit ids
// only in sorted order, and where each id's opening quote stands.
struct PlainRecord {
    std::string text;
    std::vector<std::size_t> starts;
};

// Reads a record in that form by a plain scan: the record is rewritten for
// every new data file, and a JSON parse of ten thousand ids each time would
// dominate a run. Gives nothing for any other text, which then takes the
// general way.
std::optional<std::vector<std::size_t>> plain_starts(std::string_view text) {
    constexpr std::string_view head = "{\"ids\": [";
    constexpr std::string_view tail = "]}";
    if (!text.starts_with(head) || !text.ends_with(tail) || text.size() < head.size() + tail.size()) return std::nullopt;
    std::vector<std::size_t> starts;
    std::string_view previous;
    std::size_t at = head.size();
    const std::size_t list_end = text.size() - tail.size();
    while (at < list_end) {
        if (text[at] != '"') return std::nullopt;
        const auto close = text.find('"', at + 1);
        if (close == std::string_view::npos || close >= list_end) return std::nullopt;
        const std::string_view id = text.substr(at + 1, close - at - 1);
        if (!is_digits(id) || (!starts.empty() && id < previous)) return std::nullopt;
        starts.push_back(at);
        previous = id;
        at = close + 1;
        if (at == list_end) break;
        if (text.substr(at, 2) != ", " || at + 2 >= list_end) return std::nullopt;
        at += 2;
    }
    return starts;
}

std::string_view id_at(const PlainRecord& record, std::size_t start) {
    const std::size_t close = record.text.find('"', start + 1);
    return std::string_view(record.text).substr(start + 1, close - start - 1);
}

// Inserts the id at its sorted place; the rest of the text stays byte for
// byte. Gives false when the id is there already.
bool splice(PlainRecord& record, std::string_view id) {
    const auto at = std::lower_bound(record.starts.begin(), record.starts.end(), id,
                                     [&](std::size_t start, std::string_view wanted) { return id_at(record, start) < wanted; });
    if (at != record.starts.end() && id_at(record, *at) == id) return false;
    const std::string quoted = "\"" + std::string(id) + "\"";
    std::string entry;
    std::size_t id_start = 0;
    if (at == record.starts.end()) {
        const std::size_t offset = record.text.size() - 2;  // before "]}"
        entry = record.starts.empty() ? quoted : ", " + quoted;
        id_start = offset + entry.size() - quoted.size();
        record.text.insert(offset, entry);
    } else {
        id_start = *at;
        entry = quoted + ", ";
        record.text.insert(id_start, entry);
    }
    const auto inserted = record.starts.insert(at, id_start);
    for (auto later = inserted + 1; later != record.starts.end(); ++later) *later += entry.size();
    return true;
}

// Gives local time as, say, "20250309-140507"; tm_year counts from 1900 and tm_mon from 0, hence
// the two additions. The same tag can come twice, within a second or when clocks go back, so
// move_aside must check that the name is free.
std::string record_time_tag() {
    const std::tm local = util::local_time(std::time(nullptr));
    return fmt::format("{:04d}{:02d}{:02d}-{:02d}{:02d}{:02d}", local.tm_year + 1900, local.tm_mon + 1,
                       local.tm_mday, local.tm_hour, local.tm_min, local.tm_sec);
}

// Keeps an unusable record under another name, so that starting a new one
// loses nothing.
void move_aside(const std::string& path, std::string_view why) {
    std::string aside = path + ".broken-" + record_time_tag();
    for (int n = 2; std::filesystem::exists(aside); ++n) aside = path + ".broken-" + record_time_tag() + "-" + std::to_string(n);
    std::filesystem::rename(path, aside);
    log::warning("Download record {} {}; moved it to {} and started a new one", path, why, aside);
}

// The record's document: an object with an "ids" array of texts. Gives
// nothing when the text cannot be used as one.
std::optional<Json> record_document(const std::string& text, std::string& why) {
    const bool blank = std::all_of(text.begin(), text.end(), [](char c) {
        return c == ' ' || c == '\t' || c == '\n' || c == '\r';
    });
    if (blank) return Json::object();  // an empty record holds nothing to keep
    Json document = text.starts_with(UTF8_BOM) ? Json(Json::value_t::discarded) : Json::parse(text, nullptr, false);
    if (document.is_discarded()) {
        why = "is not valid JSON";
        return std::nullopt;
    }
    if (document.is_string() && document.get_ref<const std::string&>().empty()) return Json::object();
    if (!document.is_object()) {
        why = "is not a JSON object";
        return std::nullopt;
    }
    if (!document.contains(KEY_IDS)) {
        document[KEY_IDS] = Json::array();
        return document;
    }
    const Json& ids = document[KEY_IDS];
    if (!ids.is_array() || !std::all_of(ids.begin(), ids.end(), [](const Json& id) { return id.is_string(); })) {
        why = "does not hold a list of id texts";
        return std::nullopt;
    }
    return document;
}

}  // namespace

void update_download_stats(const std::string& activity_id, const std::string& directory) {
    const std::string path = util::in_directory(directory, DOWNLOADED_IDS_FILE_NAME);
    std::string text = util::read_file_if_present(path).value_or("\"\"");

    // The record as this process last wrote it: while the file still reads
    // the same, it is neither checked nor scanned again.
    static PlainRecord last;
    const bool known = !last.text.empty() && text == last.text;
    if (!known) util::require_utf8(text, "the download record " + path);
    if (is_digits(activity_id)) {
        if (!known) {
            auto starts = plain_starts(text);
            last = starts ? PlainRecord{text, std::move(*starts)} : PlainRecord{};  // once per run, or after an edit
        }
        if (!last.text.empty()) {
            if (!splice(last, activity_id)) {
                log::info("{} already in {}", activity_id, path);
                return;
            }
            try {
                util::rewrite_file(path, last.text);
            } catch (...) {
                last = {};  // the file did not take the new text
                throw;
            }
            return;
        }
    }

    std::string why;
    std::optional<Json> document = record_document(text, why);
    if (!document) {
        move_aside(path, why);
        document = Json::object();
        (*document)[KEY_IDS] = Json::array();
    }
    Json& ids = (*document)[KEY_IDS];
    if (!ids.is_array()) ids = Json::array();
    if (std::find(ids.begin(), ids.end(), Json(activity_id)) != ids.end()) {
        log::info("{} already in {}", activity_id, path);
        return;
    }
    ids.push_back(activity_id);
    std::sort(ids.begin(), ids.end(), [](const Json& a, const Json& b) {
        return a.get_ref<const std::string&>() < b.get_ref<const std::string&>();
    });
    util::rewrite_file(path, written_form(*document));
}

void finish_download_stats(const std::string& directory) {
    util::remove_spare(util::in_directory(directory, DOWNLOADED_IDS_FILE_NAME));
}

std::optional<std::vector<std::string>> read_exclude(const std::string& file) {
    std::error_code error;
    if (!std::filesystem::exists(file, error)) {
        util::print_line("File not found: " + file);
        return std::nullopt;
    }
    if (!std::filesystem::is_regular_file(file, error)) {
        util::print_line("Not a file: " + file);
        return std::nullopt;
    }
    const std::string text = util::read_file(file);
    util::require_utf8(text, "the exclusion file " + file);
    // The JSON reader would skip a byte-order mark; an id-list document has none.
    const auto document = text.starts_with(UTF8_BOM)
                              ? nlohmann::ordered_json(nlohmann::ordered_json::value_t::discarded)
                              : nlohmann::ordered_json::parse(text, nullptr, false);
    if (document.is_discarded()) {
        util::print_line("No valid json in: " + file);
        return std::nullopt;
    }
    if (!document.is_object() || !document.contains(KEY_IDS)) {
        throw Failure("the exclusion file " + file + " is not an object with a member \"ids\"");
    }
    const auto& ids = document[KEY_IDS];
    if (!ids.is_array()) throw Failure("the member \"ids\" of the exclusion file " + file + " is not a list");
    std::vector<std::string> texts;
    for (const auto& id : ids) {
        if (id.is_string()) texts.push_back(id.get<std::string>());
    }
    return texts;
}

}  // namespace kestrix::exporter
