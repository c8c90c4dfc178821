/*
 * Turns what a person pasted from a browser into a ticket and the service address it is bound to.
 * browser_ticket trims the text and takes either a bare ticket, paired with the caller's default
 * service, or an https address, which from_address splits into the ticket and the address without
 * it. Input of another shape ends in a ValueError with a fixed text, so the secret does not leak
 * into messages. The functions keep no state between calls.
 */
#include "service/access/ticket.hpp"

#include <algorithm>
#include <vector>

#include "util/ascii_text.hpp"
#include "util/errors.hpp"

namespace kestrix::service {

namespace {

constexpr std::string_view TICKET_START = "ST-";
constexpr std::string_view HTTPS = "https://";
constexpr std::string_view TICKET_PARAMETER = "ticket=";
constexpr std::size_t LONGEST_TICKET = 512;

bool ticket_character(char c) {
    return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '-' ||
           c == '.' || c == '_';
}

bool is_ticket(std::string_view text) {
    // The size must exceed the prefix, so "ST-" alone is refused; exactly 512 characters still
    // pass.
    return text.size() > TICKET_START.size() && text.size() <= LONGEST_TICKET &&
           text.starts_with(TICKET_START) && std::all_of(text.begin(), text.end(), ticket_character);
}

// Printable ASCII without blanks: what a pasted address consists of.
bool address_character(char c) {
    // Bytes from 0x80 up fail whether char is signed (negative) or unsigned (above 0x7f).
    return c > ' ' && c < 0x7f;
}

// Keeps empty parts: "a&&b" gives "a", "" and "b", and an empty text gives one empty part. The
// views point into `text`, which must outlive them.
std::vector<std::string_view> split(std::string_view text, char separator) {
    std::vector<std::string_view> parts;
    for (std::size_t start = 0;;) {
        const std::size_t end = text.find(separator, start);
        parts.push_back(
            text.substr(start, end == std::string_view::npos ? std::string_view::npos : end - start));
        if (end == std::string_view::npos) return parts;
        start = end + 1;
    }
}

BrowserTicket from_address(std::string_view address) {
    if (!std::all_of(address.begin(), address.end(), address_character)) {
        throw ValueError("the address holds blanks or characters that no web address has");
    }
    address = address.substr(0, address.find('#'));
    const std::size_t query_start = address.find('?');
    const std::string_view base = address.substr(0, query_start);
    // Without a slash after the host, the length is still huge after the subtraction and substr
    // clips it to the end.
    const std::string_view host = base.substr(HTTPS.size(), base.find('/', HTTPS.size()) - HTTPS.size());
    if (host.empty()) throw ValueError("the address names no host");
    // Must come before the split: npos + 1 wraps to 0 and the whole address would be read as
    // parameters.
    if (query_start == std::string_view::npos)
        throw ValueError("the address carries no ticket=ST-... parameter");

    std::string ticket;
    std::string rest;
    for (const std::string_view parameter : split(address.substr(query_start + 1), '&')) {
        if (parameter.starts_with(TICKET_PARAMETER)) {
            // An accepted ticket is not empty, so a filled `ticket` means one was already found.
            if (!ticket.empty()) throw ValueError("the address carries more than one ticket");
            const std::string_view value = parameter.substr(TICKET_PARAMETER.size());
            if (!is_ticket(value)) throw ValueError("the address's ticket parameter holds no ST-... ticket");
            ticket = value;
        } else if (!parameter.empty()) {
            // Other parameters keep their order and encoding; empty ones are dropped.
            rest += (rest.empty() ? "" : "&") + std::string(parameter);
        }
    }
    if (ticket.empty()) throw ValueError("the address carries no ticket=ST-... parameter");
    return {ticket, std::string(base) + (rest.empty() ? "" : "?" + rest)};
}

}  // namespace

std::optional<std::string> ticket_in_environment(const Lookup& lookup) {
    const std::optional<std::string> value = lookup(TICKET_VARIABLE);
    if (!value) return std::nullopt;
    std::string ticket(util::trimmed(*value));
    // A blank variable counts as unset; the ticket's shape is not checked here.
    if (ticket.empty()) return std::nullopt;
    return ticket;
}

std::string mobile_service_url(std::string_view domain) {
    return "https://mobile.integration." + std::string(domain) + "/gcm/android";
}

BrowserTicket browser_ticket(std::string_view given, std::string_view bare_ticket_service) {
    const std::string_view text = util::trimmed(given);
    if (is_ticket(text)) return {std::string(text), std::string(bare_ticket_service)};
    if (text.starts_with(HTTPS)) return from_address(text);
    // Only gives a clearer message; plain http is refused either way.
    if (text.starts_with("http:")) throw ValueError("the address is not https://");
    throw ValueError(
        "give the ticket that begins with ST- or the whole https address that carries ticket=ST-...");
}

}  // namespace kestrix::service
