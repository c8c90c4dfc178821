#pragma once
// A service ticket that the person fetched in a web browser and handed over on
// the command line, with the service address it is bound to. The ticket is a
// secret like the password: no text made here quotes it.

#include <optional>
#include <string>
#include <string_view>

#include "service/http/settings.hpp"

namespace kestrix::service {

// The variable that may hold the ticket, out of other users' sight, unlike a
// command line.
inline constexpr const char* TICKET_VARIABLE = "KESTRIX_TICKET";

// The value of --ticket that asks for the ticket at the sign-in.
inline constexpr std::string_view ASK_FOR_TICKET = "-";

// The ticket in the variable without blanks around it; none when the
// variable is unset or blank.
std::optional<std::string> ticket_in_environment(const Lookup& lookup);

struct BrowserTicket {
    std::string ticket;       // "ST-..."
    std::string service_url;  // the address the ticket was issued for
};

// "https://mobile.integration.<domain>/gcm/android": the service that the
// password sign-in asks tickets for, and that a bare ticket is bound to.
std::string mobile_service_url(std::string_view domain);

// From a bare "ST-..." ticket, bound to `bare_ticket_service`, or from the
// whole https address the browser shows with "ticket=ST-..." in its query,
// bound to that address without the ticket parameter and without a fragment.
// Blanks around the text are ignored. Raises ValueError saying what is wrong,
// without quoting the text.
BrowserTicket browser_ticket(std::string_view given, std::string_view bare_ticket_service);

}  // namespace kestrix::service
