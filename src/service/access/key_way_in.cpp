#include "service/access/key_way_in.hpp"

#include <cstdlib>

#include <fmt/format.h>

#include "service/access/key_client.hpp"
#include "service/saved/saved_key.hpp"
#include "service/access/session.hpp"
#include "util/ascii_text.hpp"
#include "util/console.hpp"
#include "util/errors.hpp"
#include "util/files.hpp"
#include "util/log.hpp"
#include "util/terminal.hpp"

namespace kestrix::service {

namespace {

std::optional<std::string> key_in_environment(const Lookup& lookup) {
    auto value = lookup(API_KEY_VARIABLE);
    if (!value) return std::nullopt;
    std::string key(util::trimmed(*value));
    if (key.empty()) return std::nullopt;
    return key;
}

}  // namespace

bool wants_api_key(const Args& args, const Lookup& lookup) {
    return args.api_key || key_in_environment(lookup).has_value();
}

std::optional<std::string> api_key_of(const Args& args, const Lookup& lookup,
                                      const std::function<std::string()>& ask) {
    std::optional<std::string> key = key_in_environment(lookup);
    if (!key) {
        if (!args.api_key) return std::nullopt;
        key = std::string(util::trimmed(ask()));
        if (key->empty()) throw ValueError("no API key was given");
    }
    // Quoting none of its bytes, unlike the failures further on would.
    if (!util::is_valid_utf8(*key))
        throw ValueError("the API key is not UTF-8 text, so it is no key; copy it again from the key page");
    return key;
}

std::string ask_api_key() {
    return util::prompt_secret("API key: ", "Warning: API key input may be echoed.\n");
}

void login_with_api_key(std::string key) {
    Session& session = data_session();
    session.use_key(std::move(key));
    util::print("Authenticating using the API key... ");
    session.exchange_key();
    util::print_line(" Done.");
}

namespace {

// The saved key that a run naming no way in would take up, whatever its host.
std::optional<SavedKey> saved_key_in_reach(const Args& args, const Lookup& lookup, const StateFolder& state) {
    if (wants_api_key(args, lookup) || args.username || args.password || args.ticket) return std::nullopt;
    return load_api_key(state, data_session().settings().domain);
}

}  // namespace

std::optional<std::string> saved_api_key(const Args& args, const Lookup& lookup, const StateFolder& state) {
    std::optional<SavedKey> saved = saved_key_in_reach(args, lookup, state);
    if (!saved || saved->personal_url != data_session().settings().personal_url) return std::nullopt;
    return std::move(saved->key);
}

void warn_of_saved_key_for_another_host(const Args& args, const Lookup& lookup, const StateFolder& state) {
    const std::optional<SavedKey> saved = saved_key_in_reach(args, lookup, state);
    const std::string& host = data_session().settings().personal_url;
    if (!saved || saved->personal_url == host) return;
    log::warning("The saved API key belongs to {}, not to {}; it is not sent there, and the other ways in "
                 "follow",
                 saved->personal_url, host);
}

void login_with_saved_api_key(std::string key, const StateFolder& state) {
    util::print_line("Using the saved API key.");
    try {
        login_with_api_key(std::move(key));
    } catch (const KeyNotAccepted&) {
        util::print_line("");
        // A key that cannot be removed is only refused again next time; the
        // refusal stays the failure that ends the run.
        try {
            remove_api_key(state, data_session().settings().domain);
            log::warning("The saved API key is no longer accepted; it is removed");
        } catch (const OsError& failure) {
            log::warning("The saved API key is no longer accepted; {}", failure.what());
        }
        throw;
    }
}

void remember_api_key(const StateFolder& state, const std::string& key) {
    try {
        const Settings& settings = data_session().settings();
        save_api_key(state, settings.domain, key, settings.personal_url);
    } catch (const Failure& failure) {
        log::warning("The API key could not be saved ({}); the next run will need it again", failure.what());
        return;
    }
    util::print_line(fmt::format("The API key is saved in {}; later runs need no key.", state.path()));
}

std::optional<std::string> environment_value(const std::string& name) {
    const char* value = std::getenv(name.c_str());
    if (value == nullptr) return std::nullopt;
    return std::string(value);
}

}  // namespace kestrix::service
