#pragma once
// A Personal API key kept in the state folder: one private file per domain,
// holding the key alone.

#include <optional>
#include <string>
#include <string_view>

#include "service/saved/state_folder.hpp"

namespace kestrix::service {

// The file name of the domain's key.
std::string api_key_name(std::string_view domain);

// Saves the key for the domain, replacing an earlier one. Raises OsError.
void save_api_key(const StateFolder& state, std::string_view domain, std::string_view key);

// The domain's saved key, or nothing when none is saved or the file cannot
// be used (a WARNING says why).
std::optional<std::string> load_api_key(const StateFolder& state, std::string_view domain);

// Removes the domain's saved key; false when there was none. Raises OsError.
bool remove_api_key(const StateFolder& state, std::string_view domain);

}  // namespace kestrix::service
