#include "service/access/key_way_in.hpp"

#include <fmt/format.h>

#include "service/access/key_client.hpp"
#include "service/saved/saved_key.hpp"
#include "util/ascii_text.hpp"
#include "util/console.hpp"
#include "util/errors.hpp"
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
    if (auto key = key_in_environment(lookup)) return key;
    if (!args.api_key) return std::nullopt;
    std::string key(util::trimmed(ask()));
    if (key.empty()) throw ValueError("no API key was given");
    return key;
}

std::string ask_api_key() {
    return util::prompt_secret("API key: ", "Warning: API key input may be echoed.\n");
}

void sign_in_with_key(Access& access, std::string key) {
    access.use_key(std::move(key));
    util::print("Authenticating using the API key... ");
    access.exchange_key();
    util::print_line(" Done.");
}

std::optional<std::string> saved_api_key(const Settings& settings, const Args& args, const Lookup& lookup,
                                         const StateFolder& state) {
    if (wants_api_key(args, lookup) || args.username || args.password || args.ticket) return std::nullopt;
    return load_api_key(state, settings.domain);
}

void sign_in_with_saved_key(Access& access, std::string key, const StateFolder& state) {
    util::print_line("Using the saved API key.");
    try {
        sign_in_with_key(access, std::move(key));
    } catch (const KeyNotAccepted&) {
        util::print_line("");
        // A key that cannot be removed is only refused again next time; the
        // refusal stays the failure that ends the run.
        try {
            remove_api_key(state, access.settings().domain);
            log::warning("The saved API key is no longer accepted; it is removed");
        } catch (const OsError& failure) {
            log::warning("The saved API key is no longer accepted; {}", failure.what());
        }
        throw;
    }
}

void remember_api_key(const Settings& settings, const StateFolder& state, const std::string& key) {
    try {
        save_api_key(state, settings.domain, key);
    } catch (const Failure& failure) {
        log::warning("The API key could not be saved ({}); the next run will need it again", failure.what());
        return;
    }
    util::print_line(fmt::format("The API key is saved in {}; later runs need no key.", state.path()));
}

}  // namespace kestrix::service
