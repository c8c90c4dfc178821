#include "export/filtering.hpp"

#include <filesystem>

#include <nlohmann/json.hpp>

#include "util/console.hpp"
#include "util/errors.hpp"
#include "util/files.hpp"

namespace kestrix::exporter {

namespace {

constexpr std::string_view UTF8_BOM = "\xEF\xBB\xBF";

}  // namespace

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
