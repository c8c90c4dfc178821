#pragma once
// Renewing a saved sign-in that other runs of the user may be renewing too.
// A refresh token works once: runs take turns under the sign-in's lock, and
// a run that finds the saved tokens renewed by another takes those up
// instead of spending its own, already spent, refresh token.

#include <optional>
#include <string>

#include "service/access/sign_in_client.hpp"
#include "service/http/settings.hpp"
#include "service/saved/state_folder.hpp"

namespace kestrix::service {

// The account's saved tokens when they differ from `held` (another run
// renewed them since this run read them) and the saved sign-in may be used
// with the settings; nothing otherwise.
std::optional<SignInTokens> newer_saved_tokens(const StateFolder& state, const Settings& settings,
                                               const std::string& user_name,
                                               const std::optional<SignInTokens>& held);

enum class RenewalCause {
    due,       // the access token is near its end: renew when it still is
    rejected,  // the service refused the access token: renew unless another run just did
};

// Renews the client's tokens under the account's lock: first takes up newer
// saved tokens, then renews when the cause still asks for it (the client's
// when_renewed handler saves the new tokens while the lock is held). A
// renewal refused for good (SignInEnded) passes on only when the saved
// sign-in has not changed meanwhile; otherwise its tokens are taken up.
void renew_saved_sign_in_locked(SignInClient& auth, const StateFolder& state, const Settings& settings,
                                const std::string& user_name, RenewalCause cause);

// Removes the account's saved sign-in under its lock, unless it now holds
// another refresh token than `dead_refresh_token` (another run saved a newer
// one, which is kept); an empty `dead_refresh_token` removes it anyway.
// Gives true when it removed it. Raises OsError.
bool drop_saved_sign_in_locked(const StateFolder& state, const Settings& settings,
                               const std::string& user_name, const std::string& dead_refresh_token);

}  // namespace kestrix::service
