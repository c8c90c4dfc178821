#include "service/login.hpp"

#include <exception>
#include <string>

#include "util/console.hpp"
#include "util/errors.hpp"
#include "util/terminal.hpp"

namespace kestrix::service {

namespace {

// The sign-in client of the service comes with the service layer; until then
// every sign-in fails with this plain message.
void sign_in(const std::string& /*username*/, const std::string& /*password*/) {
    throw Failure("signing in to the service is not available in this build yet");
}

}  // namespace

void login_to_garmin_connect(const Args& args) {
    const std::string username =
        args.username && !args.username->empty() ? *args.username : util::prompt_line("Username: ");
    const std::string password =
        args.password && !args.password->empty() ? *args.password : util::prompt_password("Password: ");
    util::print("Authenticating using OAuth... ");
    try {
        sign_in(username, password);
    } catch (const std::exception& e) {
        throw GarminException(
            std::string("Authentication failure (") + e.what() + "). Did you enter correct credentials?",
            std::current_exception());
    }
    util::print_line(" Done.");
}

}  // namespace kestrix::service
