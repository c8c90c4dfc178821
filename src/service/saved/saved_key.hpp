#pragma once
// A Personal API key kept in the state folder: one private file per domain,
// holding the key and the address of the Personal API host it was saved for
// (the key goes to that host only).

#include <optional>
#include <string>
#include <string_view>

#include "service/saved/state_folder.hpp"

namespace kestrix::service {

struct SavedKey {
    std::string key;
    std::string personal_url;  // the host the key was saved for
};

// The file name of the domain's key.
std::string api_key_name(std::string_view domain);

// Saves the key for the domain and the Personal API host, replacing an
// earlier one: the key on the first line, the host's address on the second.
// Raises OsError.
void save_api_key(const StateFolder& state, std::string_view domain, std::string_view key,
                  std::string_view personal_url);

// The domain's saved key, or nothing when none is saved or the file cannot
// be used (a WARNING says why). A file of the key alone, saved before keys
// named their host, belongs to the domain's own Personal API host.
std::optional<SavedKey> load_api_key(const StateFolder& state, std::string_view domain);

// Removes the domain's saved key; false when there was none. Raises OsError.
bool remove_api_key(const StateFolder& state, std::string_view domain);

}  // namespace kestrix::service
