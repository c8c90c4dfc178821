#include "export/filtering.hpp"

#include <algorithm>
#include <chrono>
#include <ctime>
#include <filesystem>

#include <fmt/format.h>

#include <nlohmann/json.hpp>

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
// only, is read by a plain scan: the record is rewritten for every new data
// file, and a JSON parse of ten thousand ids each time would dominate a run.
// Gives false for any other text, which then takes the general way.
bool scan_plain_record(std::string_view text, std::vector<std::string_view>& ids) {
    constexpr std::string_view head = "{\"ids\": [";
    constexpr std::string_view tail = "]}";
    if (!text.starts_with(head) || !text.ends_with(tail) || text.size() < head.size() + tail.size()) return false;
    std::string_view list = text.substr(head.size(), text.size() - head.size() - tail.size());
    while (!list.empty()) {
        if (list.front() != '"') return false;
        const auto close = list.find('"', 1);
        if (close == std::string_view::npos) return false;
        const std::string_view id = list.substr(1, close - 1);
        if (!is_digits(id)) return false;
        ids.push_back(id);
        list.remove_prefix(close + 1);
        if (list.empty()) break;
        if (!list.starts_with(", ")) return false;
        list.remove_prefix(2);
        if (list.empty()) return false;
    }
    return true;
}

std::string record_time_tag() {
    const std::time_t now = std::time(nullptr);
    std::tm local{};
    localtime_r(&now, &local);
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
    std::string text = std::filesystem::exists(path) ? util::read_file(path) : std::string("\"\"");
    util::require_utf8(text, "the download record " + path);

    std::vector<std::string_view> plain;
    if (is_digits(activity_id) && scan_plain_record(text, plain) && std::is_sorted(plain.begin(), plain.end())) {
        const auto at = std::lower_bound(plain.begin(), plain.end(), std::string_view(activity_id));
        if (at != plain.end() && *at == activity_id) {
            log::info("{} already in {}", activity_id, path);
            return;
        }
        // Splice the new id into the text: the rest stays byte for byte.
        std::string entry = "\"" + activity_id + "\"";
        std::size_t offset = 0;
        if (at == plain.end()) {
            offset = text.size() - 2;  // before "]}"
            if (!plain.empty()) entry.insert(0, ", ");
        } else {
            offset = static_cast<std::size_t>(at->data() - text.data()) - 1;  // the opening quote
            entry += ", ";
        }
        text.insert(offset, entry);
        util::rewrite_file(path, text);
        return;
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
