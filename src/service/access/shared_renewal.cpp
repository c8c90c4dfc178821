/*
 * Lets several runs share one saved sign-in without spending a refresh token twice. Renewing and
 * dropping both ask for the account's lock first and only then read the saved file, so a run
 * decides on what the previous holder left. Refresh tokens serve as the version mark: a saved one
 * that differs from the one in hand means another run has renewed.
 */
#include "service/access/shared_renewal.hpp"

#include <chrono>
#include <variant>

#include "service/saved/saved_sign_in.hpp"
#include "service/saved/state_lock.hpp"

namespace kestrix::service {

namespace {

// A renewal is one request of a few seconds at most; a run that holds the
// lock far longer has hung.
constexpr std::chrono::seconds PATIENCE{120};

std::optional<StateLock> lock_of(const StateFolder& state, const Settings& settings,
                                 const std::string& user_name) {
    return lock_in_state_folder(state, saved_sign_in_lock_name(settings.domain, user_name), PATIENCE);
}

std::optional<SavedSignIn> usable(const StateFolder& state, const Settings& settings,
                                  const std::string& user_name) {
    const std::optional<std::string> text = state.read(saved_sign_in_name(settings.domain, user_name));
    if (!text) return std::nullopt;
    auto read = read_saved_sign_in(*text);
    auto* saved = std::get_if<SavedSignIn>(&read);
    // A saved sign-in of another user or for other settings counts as absent, just like text that
    // does not parse.
    if (saved == nullptr || saved->user_name != user_name || !settings_mismatch(*saved, settings).empty())
        return std::nullopt;
    return std::move(*saved);
}

}  // namespace

std::optional<SignInTokens> newer_saved_tokens(const StateFolder& state, const Settings& settings,
                                               const std::string& user_name,
                                               const std::optional<SignInTokens>& held) {
    std::optional<SavedSignIn> saved = usable(state, settings, user_name);
    if (!saved) return std::nullopt;
    // With nothing held, usable saved tokens count as newer.
    if (held && saved->tokens.refresh_token == held->refresh_token) return std::nullopt;
    return std::move(saved->tokens);
}

void renew_saved_sign_in_locked(SignInClient& auth, const StateFolder& state, const Settings& settings,
                                const std::string& user_name, RenewalCause cause) {
    const std::optional<StateLock> lock = lock_of(state, settings, user_name);
    if (const auto newer = newer_saved_tokens(state, settings, user_name, auth.tokens())) {
        auth.resume(*newer);
        // After a rejection the other run's token is answer enough. When merely due, one with 50
        // minutes left ends the matter, while one with 10 left is renewed with the refresh token
        // just taken up.
        if (cause == RenewalCause::rejected || !auth.renewal_due()) return;
    }
    try {
        auth.renew();
    } catch (const SignInEnded&) {
        // Another run that does not take the lock may have renewed meanwhile.
        const auto newer = newer_saved_tokens(state, settings, user_name, auth.tokens());
        if (!newer) throw;
        auth.resume(*newer);
    }
}

bool drop_saved_sign_in_locked(const StateFolder& state, const Settings& settings,
                               const std::string& user_name, const std::string& dead_refresh_token) {
    const std::optional<StateLock> lock = lock_of(state, settings, user_name);
    if (!dead_refresh_token.empty()) {
        const std::optional<SavedSignIn> saved = usable(state, settings, user_name);
        // A saved sign-in that is unusable does not stop the removal; a usable one with another
        // refresh token does.
        if (saved && saved->tokens.refresh_token != dead_refresh_token) return false;
    }
    return state.remove(saved_sign_in_name(settings.domain, user_name));
}

}  // namespace kestrix::service
