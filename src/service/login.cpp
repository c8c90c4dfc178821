/*
 * Signs in with a user name and password, asking for whichever is missing. login_to_garmin_connect
 * settles the name and login_as does the rest on the shared data_session, prompting before the
 * progress text starts.
 */
#include "service/login.hpp"

#include <exception>
#include <string>

#include "service/session.hpp"
#include "util/console.hpp"
#include "util/errors.hpp"
#include "util/terminal.hpp"

namespace kestrix::service {

void login_to_garmin_connect(const Args& args) {
    login_as(args.username && !args.username->empty() ? *args.username : util::prompt_line("Username: "),
             args);
}

void login_as(const std::string& username, const Args& args) {
    const std::string password =
        args.password && !args.password->empty() ? *args.password : util::prompt_password("Password: ");
    util::print("Authenticating using OAuth... ");
    try {
        data_session().auth().login(username, password);
    } catch (const std::exception& e) {
        // The message keeps only the text of the failure; current_exception hands on the original
        // with its type.
        throw GarminException(
            std::string("Authentication failure (") + e.what() + "). Did you enter correct credentials?",
            std::current_exception());
    }
    util::print_line(" Done.");
}

}  // namespace kestrix::service
