#include "service/access/sign_in.hpp"

#include <cstdio>
#include <exception>
#include <functional>
#include <string>

#include "service/access/sign_in_client.hpp"
#include "service/access/ticket.hpp"
#include "util/console.hpp"
#include "util/errors.hpp"
#include "util/log.hpp"
#include "util/terminal.hpp"

namespace kestrix::service {

namespace {

// The advice goes above the run's last line, which keeps its short shape.
void tell(const std::string& advice) {
    std::fflush(stdout);
    std::fputs(advice.c_str(), stderr);
    log::to_file_only(log::Level::info, advice.substr(0, advice.size() - 1));
}

void authenticate(Access& access, const std::function<void(SignInClient&)>& sign_in) {
    util::print("Authenticating using OAuth... ");
    try {
        sign_in(access.sign_in_client());
    } catch (const std::exception& e) {
        if (const auto* refused = dynamic_cast<const AuthenticationError*>(&e);
            refused && !refused->advice().empty()) {
            tell(refused->advice());
        }
        throw GarminException(
            std::string("Authentication failure (") + e.what() + "). Did you enter correct credentials?",
            std::current_exception());
    }
    util::print_line(" Done.");
}

}  // namespace

void sign_in_as(Access& access, const std::string& username, const Args& args) {
    const std::string password =
        args.password && !args.password->empty() ? *args.password : util::prompt_password("Password: ");
    authenticate(access, [&](SignInClient& client) { client.sign_in(username, password); });
}

void sign_in_with_ticket(Access& access, const Args& args) {
    const BrowserTicket given = browser_ticket(*args.ticket, mobile_service_url(access.settings().domain));
    authenticate(access, [&](SignInClient& client) {
        client.sign_in_with_ticket(given.ticket, given.service_url);
    });
}

}  // namespace kestrix::service
