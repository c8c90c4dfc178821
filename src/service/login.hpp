#pragma once
// Logging in to the service once per run.

#include "util/args.hpp"

namespace kestrix::service {

// Takes the user name and password from the record, prompting for each one
// that is absent or empty, prints "Authenticating using OAuth... " and signs
// in. Prints " Done." on success; raises GarminException "Authentication
// failure (<error>). Did you enter correct credentials?" otherwise, with the
// sign-in's failure attached. Ctrl-C passes on as KeyboardInterrupt.
void login_to_garmin_connect(const Args& args);

}  // namespace kestrix::service
