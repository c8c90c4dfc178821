#pragma once
// The document of a saved sign-in: one per account and domain in the state
// folder, holding what a later run needs to go on without the password (the
// tokens, their ends, the client id, the hosts they belong to and the user
// name). It never holds the password.

#include <string>
#include <string_view>
#include <variant>

#include "service/http/settings.hpp"
#include "service/saved/sign_in_tokens.hpp"

namespace kestrix::service {

struct SavedSignIn {
    std::string user_name;
    std::string domain;
    std::string base_url;    // where the access token goes
    std::string sso_url;     // where the sign-in happened
    std::string diauth_url;  // where the refresh token goes
    SignInTokens tokens;
};

// The version of the document this program writes and reads.
inline constexpr int SAVED_SIGN_IN_VERSION = 1;

// The file name of the account's saved sign-in for the domain. No user name
// can choose a path: every byte but letters, digits, "@", "." and "-" is
// percent-encoded, and a name too long for the file system keeps a hash of
// the rest.
std::string saved_sign_in_name(std::string_view domain, std::string_view user_name);

// What the name of a saved sign-in ends with.
inline constexpr std::string_view SAVED_SIGN_IN_SUFFIX = ".json";

// The name of the lock file that runs renewing the account's saved sign-in
// take turns on. It does not start with saved_sign_in_prefix("").
std::string saved_sign_in_lock_name(std::string_view domain, std::string_view user_name);

// What the file names of every saved sign-in of the domain start with; ""
// gives that of every domain.
std::string saved_sign_in_prefix(std::string_view domain);

// The saved sign-in of the run's settings for the user and these tokens.
SavedSignIn saved_sign_in_of(const Settings& settings, const std::string& user_name,
                             const SignInTokens& tokens);

// The document's text (JSON).
std::string saved_sign_in_text(const SavedSignIn& saved);

// The saved sign-in of a document's text, or why it cannot be used ("it is
// no JSON document", "it is of another version", "it lacks the refresh
// token", ...).
std::variant<SavedSignIn, std::string> read_saved_sign_in(std::string_view text);

// Why the saved sign-in must not be used with these settings (its domain or
// a host differs, so its tokens would go somewhere else), or "" when it may.
std::string settings_mismatch(const SavedSignIn& saved, const Settings& settings);

}  // namespace kestrix::service
