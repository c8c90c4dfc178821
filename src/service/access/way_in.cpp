#include "service/access/way_in.hpp"

#include <exception>
#include <variant>

#include <curl/curl.h>
#include <fmt/format.h>

#include "service/access/shared_renewal.hpp"
#include "service/access/sign_in.hpp"
#include "service/saved/cool_down.hpp"
#include "service/saved/saved_key.hpp"
#include "service/saved/saved_sign_in.hpp"
#include "util/console.hpp"
#include "util/errors.hpp"
#include "util/leftovers.hpp"
#include "util/log.hpp"

namespace kestrix::service {

namespace {

std::optional<std::string> given_user_name(const Args& args) {
    if (args.username && !args.username->empty()) return args.username;
    return std::nullopt;
}

// Writes the account's saved sign-in; gives why it could not, or "".
std::string save(const Settings& settings, const StateFolder& state, const std::string& user_name,
                 const SignInTokens& tokens) {
    try {
        state.write(saved_sign_in_name(settings.domain, user_name),
                    saved_sign_in_text(saved_sign_in_of(settings, user_name, tokens)));
        return "";
    } catch (const Failure& failure) {
        return failure.what();
    }
}

// From now on every renewal of the run's tokens is saved at once: the
// old refresh token is spent by then.
void keep_saving(Access& access, const StateFolder& state, const std::string& user_name) {
    const Settings& settings = access.settings();
    SignInClient& client = access.sign_in_client();
    client.when_due([&client, &settings, state, user_name] {
        renew_saved_sign_in_locked(client, state, settings, user_name, RenewalCause::due);
    });
    client.when_renewed([&settings, state, user_name](const SignInTokens& tokens) {
        if (const std::string problem = save(settings, state, user_name, tokens); !problem.empty()) {
            log::warning(
                "The renewed sign-in could not be saved ({}); the next run will ask for the password",
                problem);
        }
    });
}

// Removes the account's saved sign-in, which no longer works; one that
// cannot be removed is only refused again next time.
void forget(Access& access, const StateFolder& state, const std::string& user_name) {
    SignInClient& client = access.sign_in_client();
    client.when_renewed(nullptr);
    client.when_due(nullptr);
    const std::optional<SignInTokens> dead = client.tokens();
    try {
        drop_saved_sign_in_locked(state, access.settings(), user_name, dead ? dead->refresh_token : "");
    } catch (const OsError& failure) {
        log::warning("{}", failure.what());
    }
}

// The text that state_file_name percent-encoded.
std::string decoded(std::string_view text) {
    int length = 0;
    char* plain = curl_easy_unescape(nullptr, text.data(), static_cast<int>(text.size()), &length);
    if (plain == nullptr) return std::string(text);
    std::string out(plain, static_cast<std::size_t>(length));
    curl_free(plain);
    return out;
}

// The user name of the domain's only saved sign-in, when there is exactly
// one: read from its file name, or from the document for a name that had to
// be cut.
std::optional<std::string> only_saved_account(const StateFolder& state, const std::string& domain) {
    const std::string prefix = saved_sign_in_prefix(domain);
    std::vector<std::string> accounts;
    for (const auto& name : state.names_starting_with(prefix)) {
        if (name.ends_with(SAVED_SIGN_IN_SUFFIX)) accounts.push_back(name);
    }
    if (accounts.size() != 1) return std::nullopt;
    const std::string& name = accounts.front();
    std::string_view encoded_user = std::string_view(name).substr(prefix.size());
    encoded_user.remove_suffix(SAVED_SIGN_IN_SUFFIX.size());
    const std::string user_name = decoded(encoded_user);
    if (saved_sign_in_name(domain, user_name) == name) return user_name;
    const std::optional<std::string> text = state.read(name);
    if (!text) return std::nullopt;
    const auto read = read_saved_sign_in(*text);
    if (const auto* saved = std::get_if<SavedSignIn>(&read)) return saved->user_name;
    return std::nullopt;
}

// The account's saved sign-in when it may be used with the run's settings;
// an unusable one is moved aside, with a WARNING.
std::optional<SavedSignIn> usable_saved_sign_in(const Settings& settings, const StateFolder& state,
                                                const std::string& user_name) {
    const std::string name = saved_sign_in_name(settings.domain, user_name);
    const std::optional<std::string> text = state.read(name);
    if (!text) return std::nullopt;
    auto read = read_saved_sign_in(*text);
    std::string problem;
    if (auto* saved = std::get_if<SavedSignIn>(&read)) {
        if (saved->user_name != user_name) {
            problem = "it belongs to another account";
        } else {
            problem = settings_mismatch(*saved, settings);
            if (!problem.empty())
                problem += ", not to the run's settings, so its tokens are not sent anywhere";
        }
        if (problem.empty()) return std::move(*saved);
    } else {
        problem = std::get<std::string>(read);
    }
    try {
        const std::string aside = state.set_aside(name);
        log::warning("{} is not used: {}; it is moved aside to {}", state.file(name), problem, aside);
    } catch (const OsError& failure) {
        log::warning("{} is not used: {}; {}", state.file(name), problem, failure.what());
    }
    return std::nullopt;
}

enum class TakenUp {
    yes,
    none,  // nothing usable was saved for the account
    dead,  // the account's saved sign-in no longer works and is removed
};

// Takes up the account's saved sign-in when it can.
TakenUp take_up(Access& access, const Args& args, const StateFolder& state, const std::string& user_name) {
    const std::optional<SavedSignIn> saved = usable_saved_sign_in(access.settings(), state, user_name);
    if (!saved) return TakenUp::none;
    const auto ends = saved->tokens.refresh_ends;
    if (ends != SignInTokens::Time{} && ends <= std::chrono::system_clock::now()) {
        forget(access, state, user_name);
        log::warning("The saved sign-in of {} has run out; it is removed, and the password sign-in follows",
                     user_name);
        return TakenUp::dead;
    }
    util::print_line(fmt::format("Using the saved sign-in of {}.", user_name));
    SignInClient& client = access.sign_in_client();
    client.resume(saved->tokens);
    keep_saving(access, state, user_name);
    try {
        client.token_text();  // renews a token near its end now, before any data request
    } catch (const SignInEnded& ended) {
        forget(access, state, user_name);
        log::warning(
            "The saved sign-in of {} is no longer accepted ({}); it is removed, and the password "
            "sign-in follows",
            user_name, ended.what());
        return TakenUp::dead;
    }
    // A token that the service has ended early or revoked shows at a data
    // request (answer_rejected_sign_in).
    access.took_up({args, state, user_name});
    return TakenUp::yes;
}

// `user_name` is empty for the firewall's block of the network address,
// which holds for every account of the domain.
[[noreturn]] void cooling_down(const StateFolder& state, const std::string& domain,
                               const std::string& user_name, WallTime until) {
    const std::string who =
        user_name.empty() ? fmt::format("this network address (every account of {})", domain) : user_name;
    throw AuthenticationError(fmt::format(
        "the service asked {} to wait before the next password sign-in, until {}; trying earlier makes the "
        "block longer, so none was tried. Meanwhile, sign in through a web browser and hand its ticket over "
        "with --ticket, or use a Personal API key (KESTRIX_API_KEY or --api-key). To try the password "
        "anyway, remove {}",
        who, local_text(until), state.file(cool_down_name(domain, user_name))));
}

void sign_in_with_password(Access& access, const Args& args, const StateFolder& state,
                           const std::string& user_name) {
    const std::string& domain = access.settings().domain;
    const auto now = std::chrono::system_clock::now();
    // The firewall's block of the network address, noted without an account.
    if (const auto until = cool_down_until(state, domain, "", now)) cooling_down(state, domain, "", *until);
    if (user_name.empty()) return sign_in_as(access, user_name, args);  // no account to keep a note for
    if (const auto until = cool_down_until(state, domain, user_name, now))
        cooling_down(state, domain, user_name, *until);
    try {
        sign_in_as(access, user_name, args);
    } catch (const GarminException& failure) {
        for_each_cause(failure, [&](const std::exception& cause) {
            if (const auto* refusal = dynamic_cast<const SignInRateLimited*>(&cause)) {
                note_cool_down(state, domain, refusal->network_wide() ? "" : user_name,
                               cool_down_end(refusal->retry_after(), now));
            }
        });
        throw;
    }
}

// "ann@example.com (garmin.com)" for "sign-in_garmin.com_ann@example.com.json".
std::string shown_account(std::string_view name) {
    name.remove_prefix(name.find('_') + 1);
    const auto separator = name.find('_');
    if (separator == std::string_view::npos) return std::string(name);
    std::string_view user = name.substr(separator + 1);
    if (user.ends_with(UNUSABLE_SUFFIX)) user.remove_suffix(UNUSABLE_SUFFIX.size());
    if (user.ends_with(SAVED_SIGN_IN_SUFFIX)) user.remove_suffix(SAVED_SIGN_IN_SUFFIX.size());
    return decoded(user) + " (" + decoded(name.substr(0, separator)) + ")";
}

}  // namespace

SignedIn sign_in(Access& access, const Args& args, const StateFolder& state) {
    const std::string& domain = access.settings().domain;
    std::optional<std::string> user_name = given_user_name(args);
    if (args.ticket) {
        // A ticket lives about a minute, and one that waits for a prompt can
        // be taken by another user first: it is exchanged before anything is
        // asked, and the account it is saved under is named afterwards.
        sign_in_with_ticket(access, args);
        if (!user_name && args.remember) user_name = access.prompts().line("Username: ");
        return {user_name.value_or(""), false};
    }
    if (!user_name) user_name = only_saved_account(state, domain);
    TakenUp taken = user_name ? take_up(access, args, state, *user_name) : TakenUp::none;
    if (taken == TakenUp::yes) return {*user_name, true};
    if (!given_user_name(args) && taken != TakenUp::dead) {
        // Several accounts may be saved: the one typed may be among them.
        const std::optional<std::string> tried = user_name;
        user_name = access.prompts().line("Username: ");
        if (!user_name->empty() && user_name != tried &&
            take_up(access, args, state, *user_name) == TakenUp::yes) {
            return {*user_name, true};
        }
    }
    sign_in_with_password(access, args, state, *user_name);
    return {*user_name, false};
}

RejectedSignIn answer_rejected_sign_in(Access& access, const TakenUpSignIn& saved, bool first) {
    std::string why = "the service says its token is not active, even after a renewal";
    if (first) {
        try {
            renew_saved_sign_in_locked(access.sign_in_client(), saved.state, access.settings(),
                                       saved.user_name, RenewalCause::rejected);
            log::info("The service refused the access token of {}; it is renewed", saved.user_name);
            return RejectedSignIn::renewed;
        } catch (const SignInEnded&) {
            why = "the service says its token is not active, and its renewal was refused";
        }
    }
    util::print_line("");
    forget(access, saved.state, saved.user_name);
    log::warning(
        "The saved sign-in of {} is no longer accepted ({}); it is removed, and the password "
        "sign-in follows",
        saved.user_name, why);
    sign_in_with_password(access, saved.args, saved.state, saved.user_name);
    if (saved.args.remember) remember_sign_in(access, saved.state, saved.user_name);
    return RejectedSignIn::replaced;
}

void remember_sign_in(Access& access, const StateFolder& state, const std::string& user_name) {
    const std::optional<SignInTokens> tokens = access.sign_in_client().tokens();
    if (!tokens) return;
    if (const std::string problem = save(access.settings(), state, user_name, *tokens); !problem.empty()) {
        log::warning("The sign-in could not be saved ({}); the next run will ask for the password again",
                     problem);
        return;
    }
    util::print_line(fmt::format("The sign-in of {} is saved in {}; later runs need no password.", user_name,
                                 state.path()));
    keep_saving(access, state, user_name);
}

void sign_out(const Settings& settings, const Args& args, const StateFolder& state) {
    std::vector<std::string> removed;
    if (const auto user_name = given_user_name(args)) {
        const std::string& domain = settings.domain;
        const std::string name = saved_sign_in_name(domain, *user_name);
        if (state.remove(name))
            removed.push_back(fmt::format("the saved sign-in of {} ({})", *user_name, domain));
        if (state.remove(name + std::string(UNUSABLE_SUFFIX))) {
            removed.push_back(fmt::format("the unusable saved sign-in of {} ({})", *user_name, domain));
        }
        if (remove_api_key(state, domain)) removed.push_back(fmt::format("the saved key for {}", domain));
    } else {
        for (const auto& name : state.names_starting_with(saved_sign_in_prefix(""))) {
            if (!state.remove(name)) continue;
            removed.push_back(fmt::format("the {}saved sign-in of {}",
                                          name.ends_with(UNUSABLE_SUFFIX) ? "unusable " : "",
                                          shown_account(name)));
        }
        const std::string key_prefix = api_key_name("");
        for (const auto& name : state.names_starting_with(key_prefix)) {
            if (!state.remove(name)) continue;
            removed.push_back("the saved key for " +
                              decoded(std::string_view(name).substr(key_prefix.size())));
        }
    }
    // A run killed while saving leaves tokens in a temporary file.
    if (!state.path().empty()) {
        for (const auto& path : util::remove_leftover_temporaries(state.path()))
            removed.push_back("the temporary file " + path + ", left by a run that has ended");
    }
    if (removed.empty()) {
        util::print_line("No saved sign-in to remove.");
        return;
    }
    for (const auto& what : removed) util::print_line("Removed " + what + ".");
}

}  // namespace kestrix::service
