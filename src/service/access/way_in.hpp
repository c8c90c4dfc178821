#pragma once
// The run's way in when sign-ins are kept between runs: taking up a saved
// sign-in, the password sign-in with its cool-down, saving the sign-in on
// request (--remember) and removing what is saved (--sign-out).

#include <string>

#include "service/access/access.hpp"
#include "service/saved/state_folder.hpp"
#include "util/args.hpp"

namespace kestrix::service {

struct SignedIn {
    std::string user_name;
    bool from_saved = false;  // a saved sign-in was taken up, not a new one made
};

// Signs the run in. The saved sign-in of the account (--username), or
// without one the domain's only saved sign-in, is taken up when it can be:
// "Using the saved sign-in of <user name>." and no prompt, no sign-in
// request; its tokens are renewed first when near their end, and every
// renewal is saved before the new token is used. A saved sign-in that is
// unusable is moved aside, one that is dead (renewal refused, or a data
// request answered "token not active", Access::took_up) removed, each with a
// WARNING, and the password sign-in (prompting as ever) follows.
// Before a password sign-in, a cool-down note of the account ends the run
// with AuthenticationError saying until when and what else to do; a sign-in
// answered 429 leaves such a note.
SignedIn sign_in(Access& access, const Args& args, const StateFolder& state);

// What Access::took_up promises when the service rejects the taken-up saved
// sign-in's token. The first time (`first`) its refresh token may still work:
// it is renewed under the account's lock (access/shared_renewal.hpp), or
// newer tokens that another run saved are taken up. A renewal refused for
// good, or a rejection after a renewal, removes the saved sign-in with a
// WARNING, signs in with the password as sign_in does, and with --remember
// saves the new sign-in.
enum class RejectedSignIn { renewed, replaced };
RejectedSignIn answer_rejected_sign_in(Access& access, const TakenUpSignIn& saved, bool first);

// Saves the run's sign-in as the account's, and keeps saving it at every
// renewal. A sign-in that cannot be saved is a WARNING; the run goes on.
void remember_sign_in(Access& access, const StateFolder& state, const std::string& user_name);

// Removes the saved sign-in and key of the account (--username) for the
// domain, or every saved sign-in and key without one, and the temporary
// files that ended runs left in the state folder (they may hold tokens), and
// says what it removed. Contacts no service and writes nothing else.
void sign_out(const Settings& settings, const Args& args, const StateFolder& state);

}  // namespace kestrix::service
