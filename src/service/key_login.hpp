#pragma once
// The key route's sign-in: where the Personal API key comes from, and its
// exchange for the token that the run's requests carry.

#include <functional>
#include <optional>
#include <string>

#include "service/settings.hpp"
#include "util/args.hpp"

namespace kestrix::service {

// The variable that holds the key; the key is never a command-line value,
// since other users of the machine can read command lines.
inline constexpr const char* API_KEY_VARIABLE = "KESTRIX_API_KEY";

// True when the run takes the key route: the variable holds a key or the
// command line asks for one with --api-key.
bool wants_api_key(const Args& args, const Lookup& lookup);

// The key from the variable, else (with --api-key) from ask; none when the
// run takes the password route. White space around the key is dropped.
// Raises ValueError for an empty answer.
std::optional<std::string> api_key_of(const Args& args, const Lookup& lookup,
                                      const std::function<std::string()>& ask);

// Asks for the key without echo ("API key: "); without a terminal it warns
// and reads standard input.
std::string ask_api_key();

// Puts the process's session on the key route and prints "Authenticating
// using the API key... Done." around the key's exchange. A key the service
// does not accept ends the run here, before anything is written.
void login_with_api_key(std::string key);

// The process's environment as a Lookup.
std::optional<std::string> environment_value(const std::string& name);

}  // namespace kestrix::service
