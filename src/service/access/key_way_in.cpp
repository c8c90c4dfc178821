#include "service/access/key_way_in.hpp"

#include <cstdlib>

#include <fmt/format.h>

#include "service/access/key_client.hpp"
#include "service/saved/saved_key.hpp"
#include "service/access/session.hpp"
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

void login_with_api_key(std::string key) {
    Session& session = data_session();
    session.use_key(std::move(key));
    util::print("Authenticating using the API key... ");
    session.exchange_key();
    util::print_line(" Done.");
}

std::optional<std::string> saved_api_key(const Args& args, const Lookup& lookup, const StateFolder& state) {
    if (wants_api_key(args, lookup) || args.username || args.password || args.ticket) return std::nullopt;
    return load_api_key(state, data_session().settings().domain);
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
        save_api_key(state, data_session().settings().domain, key);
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
