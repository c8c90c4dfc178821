/*
 * Settles which API key a run uses and signs in with it. A key comes from the environment
 * variable, from a prompt, or, when the run names no way in, from the state folder, where an
 * earlier run may have left it together with its host. Signing in puts the access on the key route
 * and exchanges the key at once, so that a bad key shows up early. A saved key that the service
 * refuses is removed again.
 */
#include "service/access/key_way_in.hpp"

#include <fmt/format.h>

#include "service/access/key_client.hpp"
#include "service/saved/saved_key.hpp"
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
    // A variable that holds nothing but white space counts as unset, so the run can still ask for
    // a key or take another way in.
    if (key.empty()) return std::nullopt;
    return key;
}

}  // namespace

bool wants_api_key(const Args& args, const Lookup& lookup) {
    return args.api_key || key_in_environment(lookup).has_value();
}

std::optional<std::string> api_key_of(const Args& args, const Lookup& lookup,
                                      const std::function<std::string()>& ask) {
    // The variable goes before --api-key: when it holds a key, ask is not called.
    std::optional<std::string> key = key_in_environment(lookup);
    if (!key) {
        if (!args.api_key) return std::nullopt;
        key = std::string(util::trimmed(ask()));
        // An empty variable falls through, but an empty answer to the prompt is an error, since
        // the key was asked for explicitly.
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

void sign_in_with_key(Access& access, std::string key) {
    // The order matters: exchange_key does nothing until use_key has made the key client.
    access.use_key(std::move(key));
    util::print("Authenticating using the API key... ");
    access.exchange_key();
    util::print_line(" Done.");
}

namespace {

// The saved key that a run naming no way in would take up, whatever its host.
std::optional<SavedKey> saved_key_in_reach(const Settings& settings, const Args& args, const Lookup& lookup,
                                           const StateFolder& state) {
    // One named way in is enough to leave the saved key unread, even if that way fails later.
    if (wants_api_key(args, lookup) || args.username || args.password || args.ticket) return std::nullopt;
    return load_api_key(state, settings.domain);
}

}  // namespace

std::optional<std::string> saved_api_key(const Settings& settings, const Args& args, const Lookup& lookup,
                                         const StateFolder& state) {
    std::optional<SavedKey> saved = saved_key_in_reach(settings, args, lookup, state);
    // A key saved for another host is passed over silently here;
    // warn_of_saved_key_for_another_host is what tells the user.
    if (!saved || saved->personal_url != settings.personal_url) return std::nullopt;
    return std::move(saved->key);
}

void warn_of_saved_key_for_another_host(const Settings& settings, const Args& args, const Lookup& lookup,
                                        const StateFolder& state) {
    const std::optional<SavedKey> saved = saved_key_in_reach(settings, args, lookup, state);
    const std::string& host = settings.personal_url;
    // The host test mirrors the one in saved_api_key. If one changes, the other must too, or a key
    // is skipped without a warning or warned of although it is used.
    if (!saved || saved->personal_url == host) return;
    log::warning(
        "The saved API key belongs to {}, not to {}; it is not sent there, and the other ways in "
        "follow",
        saved->personal_url, host);
}

void sign_in_with_saved_key(Access& access, std::string key, const StateFolder& state) {
    util::print_line("Using the saved API key.");
    try {
        // The handler names KeyNotAccepted and not its base AuthenticationError, which exchange
        // also raises when an answer merely brings no token. Catching the base would delete a good
        // key after a failing service's answer.
        sign_in_with_key(access, std::move(key));
    } catch (const KeyNotAccepted&) {
        // Ends the "Authenticating" line, which the exception left without its "Done."
        util::print_line("");
        // A key that cannot be removed is only refused again next time; the
        // refusal stays the failure that ends the run.
        try {
            remove_api_key(state, access.settings().domain);
            log::warning("The saved API key is no longer accepted; it is removed");
        } catch (const OsError& failure) {
            log::warning("The saved API key is no longer accepted; {}", failure.what());
        }
        // The inner handler has finished by now, so this passes on the KeyNotAccepted and not a
        // failure to remove the key.
        throw;
    }
}

void remember_api_key(const Settings& settings, const StateFolder& state, const std::string& key) {
    try {
        // The host is stored with the key because saved_api_key compares it on later runs.
        save_api_key(state, settings.domain, key, settings.personal_url);
    } catch (const Failure& failure) {
        log::warning("The API key could not be saved ({}); the next run will need it again", failure.what());
        // Leaves before the line that says the key is saved.
        return;
    }
    util::print_line(fmt::format("The API key is saved in {}; later runs need no key.", state.path()));
}

}  // namespace kestrix::service
