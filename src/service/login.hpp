#pragma once
// Logging in to the service once per run.

#include <string>

#include "util/args.hpp"

namespace kestrix::service {

// Takes the user name and password from the record, prompting for each one
// that is absent or empty, prints "Authenticating using OAuth... " and signs
// in. Prints " Done." on success; raises GarminException "Authentication
// failure (<error>). Did you enter correct credentials?" otherwise, with the
// sign-in's failure attached. Ctrl-C passes on as KeyboardInterrupt.
void login_to_garmin_connect(const Args& args);

// The same with the user name already known: prompts for the password alone.
void login_as(const std::string& username, const Args& args);

}  // namespace kestrix::service
