#pragma once
// Logging in to the service once per run.

#include <string>

#include "service/http/settings.hpp"
#include "util/args.hpp"

namespace kestrix::service {

// With a ticket in the record, exchanges it and asks for nothing. Otherwise
// takes the user name and password from the record, prompting for each one
// that is absent or empty, and signs in. Prints "Authenticating using
// OAuth... " before the sign-in and " Done." on success; raises
// GarminException "Authentication failure (<error>)." otherwise (followed by
// " Did you enter correct credentials?" when the service refused the user
// name, password or code), with the sign-in's failure attached, after
// writing to standard error what the person can do about a refusal. Ctrl-C
// passes on as KeyboardInterrupt.
void login_to_garmin_connect(const Args& args);

// The same with the user name already known: prompts for the password alone.
void login_as(const std::string& username, const Args& args);

// The record with the ticket of KESTRIX_TICKET when the command line gives
// none; unchanged otherwise.
Args with_ticket_from_environment(Args args, const Lookup& lookup);

// Exchanges the browser ticket of --ticket (or KESTRIX_TICKET) once, with no
// password step; fails as login_to_garmin_connect does. For "-" it first asks
// for the ticket without echo ("Ticket: "; standard input without a
// terminal); a ticket given on the command line gets a WARNING that other
// users can read it. A ticket of the wrong shape raises ValueError without
// quoting it.
void login_with_ticket(const Args& args);

}  // namespace kestrix::service
