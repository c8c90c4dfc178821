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
    // The progress text has no newline yet and may still sit in the buffer; flushing puts it ahead
    // of the advice.
    std::fflush(stdout);
    std::fputs(advice.c_str(), stderr);
    // Cuts the newline that ends the advice.
    log::to_file_only(log::Level::info, advice.substr(0, advice.size() - 1));
}

void authenticate(Access& access, const std::function<void(SignInClient&)>& sign_in) {
    util::print("Authenticating using OAuth... ");
    try {
        sign_in(access.sign_in_client());
    } catch (const std::exception& e) {
        // Other exceptions give null here and get neither advice nor the question.
        const auto* refused = dynamic_cast<const AuthenticationError*>(&e);
        if (refused && !refused->advice().empty()) tell(refused->advice());
        // The question helps only when the service turned the credentials
        // down; after a block or a network failure it would send the person
        // looking in the wrong place.
        const bool ask = refused && refused->credentials_refused();
        throw GarminException(std::string("Authentication failure (") + e.what() + ")." +
                                  (ask ? " Did you enter correct credentials?" : ""),
                              std::current_exception());
    }
    util::print_line(" Done.");
}

}  // namespace

void sign_in_as(Access& access, const std::string& username, const Args& args) {
    const std::string password =
        args.password && !args.password->empty() ? *args.password : access.prompts().password("Password: ");
    authenticate(access, [&](SignInClient& client) { client.sign_in(username, password); });
}

Args with_ticket_from_environment(Args args, const Lookup& lookup) {
    if (!args.ticket) args.ticket = ticket_in_environment(lookup);
    return args;
}

void sign_in_with_ticket(Access& access, const Args& args) {
    if (args.ticket_on_command_line) {
        log::warning(
            "A ticket on the command line can be read by every user of this machine while the run lasts; "
            "hand it over with {} or --ticket - instead",
            TICKET_VARIABLE);
    }
    const std::string text = *args.ticket == ASK_FOR_TICKET
                                 ? util::prompt_secret("Ticket: ", "Warning: ticket input may be echoed.\n")
                                 : *args.ticket;
    // Checked before authenticate(), so a malformed ticket fails with its own error and no
    // progress text.
    const BrowserTicket given = browser_ticket(text, mobile_service_url(access.settings().domain));
    authenticate(access,
                 [&](SignInClient& client) { client.sign_in_with_ticket(given.ticket, given.service_url); });
}

}  // namespace kestrix::service
