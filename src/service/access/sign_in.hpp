#pragma once
// Signing the run in with a password or a browser's ticket, once per run.

#include <string>

#include "service/access/access.hpp"
#include "service/http/settings.hpp"
#include "util/args.hpp"

namespace kestrix::service {

// Signs in as `username` with the password from the record, prompting for it
// when it is absent or empty. Prints "Authenticating using OAuth... " before
// the sign-in and " Done." on success; raises GarminException
// "Authentication failure (<error>)." otherwise (followed by " Did you enter
// correct credentials?" when the service refused the user name, password or
// code), with the sign-in's failure attached, after writing to standard error
// what the person can do about a refusal. Ctrl-C passes on as
// KeyboardInterrupt.
void sign_in_as(Access& access, const std::string& username, const Args& args);

// The record with the ticket of KESTRIX_TICKET when the command line gives
// none; unchanged otherwise.
Args with_ticket_from_environment(Args args, const Lookup& lookup);

// Exchanges the browser ticket of --ticket (or KESTRIX_TICKET) once, with no
// password step; fails as sign_in_as does. For "-" it first asks for the
// ticket without echo ("Ticket: "; standard input without a terminal); a
// ticket given on the command line gets a WARNING that other users can read
// it. A ticket of the wrong shape raises ValueError without quoting it.
void sign_in_with_ticket(Access& access, const Args& args);

}  // namespace kestrix::service
