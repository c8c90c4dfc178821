#pragma once
// The key way in: where the Personal API key comes from, and its exchange
// for the token that the run's requests carry.

#include <functional>
#include <optional>
#include <string>

#include "service/access/access.hpp"
#include "service/http/settings.hpp"
#include "service/saved/state_folder.hpp"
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
// Raises ValueError for an empty answer or a key that is not UTF-8, quoting
// none of it.
std::optional<std::string> api_key_of(const Args& args, const Lookup& lookup,
                                      const std::function<std::string()>& ask);

// Asks for the key without echo ("API key: "); without a terminal it warns
// and reads standard input.
std::string ask_api_key();

// Puts the run's access on the key route and prints "Authenticating using
// the API key... Done." around the key's exchange. A key the service does
// not accept ends the run here, before anything is written.
void sign_in_with_key(Access& access, std::string key);

// The domain's key saved by an earlier run with --remember, when the command
// line names no way in (no --api-key, --username, --password or --ticket),
// the variable holds no key and the key was saved for the run's Personal API
// host; none otherwise. A key is never sent to another host than its own.
std::optional<std::string> saved_api_key(const Settings& settings, const Args& args, const Lookup& lookup,
                                         const StateFolder& state);

// Where saved_api_key left a saved key aside because it was saved for
// another Personal API host: a WARNING naming both hosts, for when the
// log's outputs are set up.
void warn_of_saved_key_for_another_host(const Settings& settings, const Args& args, const Lookup& lookup,
                                        const StateFolder& state);

// Signs in with a saved key; a key the service no longer accepts (4xx other
// than 429) is removed from the state folder, with a WARNING, before the
// failure passes on. A key met by a rate limit or a failing service is kept.
void sign_in_with_saved_key(Access& access, std::string key, const StateFolder& state);

// Saves the key for later runs (--remember) and says where; a key that cannot
// be saved is a WARNING, and the run goes on.
void remember_api_key(const Settings& settings, const StateFolder& state, const std::string& key);

}  // namespace kestrix::service
