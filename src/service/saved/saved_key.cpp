#include "service/saved/saved_key.hpp"

namespace kestrix::service {

std::string api_key_name(std::string_view domain) {
    return state_file_name("api-key", domain, "", "");
}

void save_api_key(const StateFolder& state, std::string_view domain, std::string_view key) {
    state.write(api_key_name(domain), std::string(key) + "\n");
}

std::optional<std::string> load_api_key(const StateFolder& state, std::string_view domain) {
    std::optional<std::string> key = state.read(api_key_name(domain));
    if (!key) return std::nullopt;
    while (!key->empty() && (key->back() == '\n' || key->back() == '\r' || key->back() == ' '))
        key->pop_back();
    if (key->empty()) return std::nullopt;
    return key;
}

bool remove_api_key(const StateFolder& state, std::string_view domain) {
    return state.remove(api_key_name(domain));
}

}  // namespace kestrix::service
