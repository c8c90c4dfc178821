#include "store/filtering.hpp"

#include <algorithm>
#include <ctime>
#include <filesystem>

#include <fmt/format.h>

#include "store/written_form.hpp"
#include "util/clock.hpp"
#include "util/console.hpp"
#include "util/errors.hpp"
#include "util/files.hpp"
#include "util/json_reader.hpp"
#include "util/log.hpp"

namespace kestrix::store {

namespace {

constexpr std::string_view UTF8_BOM = "\xEF\xBB\xBF";

// The value of an id-list document's text, or nothing when it is no JSON.
// The JSON reader would skip a byte-order mark; an id-list document has none.
std::optional<Json> read_id_list(std::string_view text) {
    if (text.starts_with(UTF8_BOM)) return std::nullopt;
    return util::read_json(text);
}

std::string record_time_tag() {
    const std::tm local = util::local_time(std::time(nullptr));
    return fmt::format("{:04d}{:02d}{:02d}-{:02d}{:02d}{:02d}", local.tm_year + 1900, local.tm_mon + 1,
                       local.tm_mday, local.tm_hour, local.tm_min, local.tm_sec);
}

}  // namespace

void move_aside(const std::string& path, std::string_view why) {
    const std::string tag = ".broken-" + record_time_tag();
    // A copy made earlier in the same second holds the name, even a link that leads nowhere.
    const auto taken = [](const std::string& name) {
        std::error_code error;
        return std::filesystem::exists(std::filesystem::symlink_status(name, error));
    };
    std::string aside = path + tag;
    for (int n = 2; taken(aside); ++n) aside = path + tag + "-" + std::to_string(n);
    std::filesystem::rename(path, aside);
    log::warning("Download record {} {}; moved it to {} and started a new one", path, why, aside);
}

namespace {

Json empty_record() {
    Json record = Json::object();
    record[KEY_IDS] = Json::array();
    return record;
}

}  // namespace

std::optional<Json> record_document(const std::string& text, std::string& why) {
    const bool blank = std::all_of(text.begin(), text.end(),
                                   [](char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r'; });
    if (blank) return empty_record();  // an empty record holds nothing to keep
    std::optional<Json> read = read_id_list(text);
    if (!read) {
        why = "is not valid JSON";
        return std::nullopt;
    }
    Json& document = *read;
    if (document.is_string() && document.get_ref<const std::string&>().empty()) return empty_record();
    if (!document.is_object()) {
        why = "is not a JSON object";
        return std::nullopt;
    }
    if (!document.contains(KEY_IDS)) {
        document[KEY_IDS] = Json::array();
        return read;
    }
    const Json& ids = document[KEY_IDS];
    if (!ids.is_array() ||
        !std::all_of(ids.begin(), ids.end(), [](const Json& id) { return id.is_string(); })) {
        why = "does not hold a list of id texts";
        return std::nullopt;
    }
    return read;
}

std::vector<std::string> recorded_ids(const std::string& directory) {
    const std::string path = util::in_directory(directory, DOWNLOADED_IDS_FILE_NAME);
    std::error_code error;
    if (!std::filesystem::is_regular_file(std::filesystem::symlink_status(path, error))) return {};
    const std::optional<std::string> text = util::read_file_if_present(path);
    if (!text || !util::is_valid_utf8(*text)) return {};
    std::string why;
    const std::optional<Json> document = record_document(*text, why);
    if (!document) return {};
    std::vector<std::string> ids;
    ids.reserve((*document)[KEY_IDS].size());
    for (const Json& id : (*document)[KEY_IDS]) ids.push_back(id.get<std::string>());
    return ids;
}

void set_aside_unusable_record(const std::string& directory) {
    const std::string path = util::in_directory(directory, DOWNLOADED_IDS_FILE_NAME);
    std::error_code error;
    const auto status = std::filesystem::symlink_status(path, error);
    if (error || !std::filesystem::exists(status)) return;  // nothing there, or nothing to be seen
    if (std::filesystem::is_symlink(status)) {
        move_aside(path, "is a symbolic link");
    } else if (!std::filesystem::is_regular_file(status)) {
        move_aside(path, "is not a regular file");
    }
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
    const std::string text = util::read_small_file(file, util::MAX_GIVEN_FILE_BYTES, "The exclusion file");
    util::require_utf8(text, "the exclusion file " + file);
    const std::optional<Json> document = read_id_list(text);
    if (!document) {
        util::print_line("No valid json in: " + file);
        return std::nullopt;
    }
    if (!document->is_object() || !document->contains(KEY_IDS)) {
        throw Failure("the exclusion file " + file + " is not an object with a member \"ids\"");
    }
    const auto& ids = (*document)[KEY_IDS];
    if (!ids.is_array()) throw Failure("the member \"ids\" of the exclusion file " + file + " is not a list");
    std::vector<std::string> texts;
    for (const auto& id : ids) {
        if (id.is_string()) texts.push_back(id.get<std::string>());
    }
    return texts;
}

}  // namespace kestrix::store
