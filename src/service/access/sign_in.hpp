#pragma once
// Signing the run in with a password or a browser's ticket, once per run.

#include <string>

#include "service/access/access.hpp"
#include "util/args.hpp"

namespace kestrix::service {

// Signs in as `username` with the password from the record, prompting for it
// when it is absent or empty. Prints "Authenticating using OAuth... " before
// the sign-in and " Done." on success; raises GarminException
// "Authentication failure (<error>). Did you enter correct credentials?"
// otherwise, with the sign-in's failure attached, after writing to standard
// error what the person can do about a refusal. Ctrl-C passes on as
// KeyboardInterrupt.
void sign_in_as(Access& access, const std::string& username, const Args& args);

// Exchanges the browser ticket of --ticket once, with no prompt and no
// password step; fails as sign_in_as does.
void sign_in_with_ticket(Access& access, const Args& args);

}  // namespace kestrix::service
