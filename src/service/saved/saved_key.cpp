#include "service/saved/saved_key.hpp"

#include "util/ascii_text.hpp"

namespace kestrix::service {

namespace {

// The Personal API host of the domain when no setting names another.
std::string own_personal_url(std::string_view domain) {
    return "https://personal.connectapi." + std::string(domain);
}

}  // namespace

std::string api_key_name(std::string_view domain) {
    return state_file_name("api-key", domain, "", "");
}

void save_api_key(const StateFolder& state, std::string_view domain, std::string_view key,
                  std::string_view personal_url) {
    state.write(api_key_name(domain), std::string(key) + "\n" + std::string(personal_url) + "\n");
}

std::optional<SavedKey> load_api_key(const StateFolder& state, std::string_view domain) {
    const std::optional<std::string> text = state.read(api_key_name(domain));
    if (!text) return std::nullopt;
    const std::string_view content(*text);
    const auto line_end = content.find('\n');
    SavedKey saved;
    saved.key = std::string(util::trimmed(content.substr(0, line_end)));
    if (saved.key.empty()) return std::nullopt;
    const std::string_view rest = line_end == std::string_view::npos ? "" : content.substr(line_end + 1);
    saved.personal_url = std::string(util::trimmed(rest.substr(0, rest.find('\n'))));
    if (saved.personal_url.empty()) saved.personal_url = own_personal_url(domain);
    return saved;
}

bool remove_api_key(const StateFolder& state, std::string_view domain) {
    return state.remove(api_key_name(domain));
}

}  // namespace kestrix::service
