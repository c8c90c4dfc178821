#pragma once
// Why the service turned a sign-in away, and what the person can do about it.
// The texts name no secret: no password, ticket, token or cookie.

#include <string>
#include <string_view>

#include "service/http/transport.hpp"

namespace kestrix::service {

enum class RefusalKind {
    none,                 // nothing refused: read the answer on
    firewall_page,        // the firewall turned the program away: 403 or a page where JSON was asked for
    firewall_rule,        // a firewall rule denies access ("error code: 1020")
    firewall_rate_limit,  // the firewall limits this network address: 429 with "error code: 1015" or its page
    rate_limit,           // the account's sign-in rate limit: 429, or a JSON body reporting one
    captcha,              // CAPTCHA_REQUIRED: the service wants a person in a browser
    account_locked,       // ACCOUNT_LOCKED
    wrong_credentials,    // INVALID_USERNAME_PASSWORD
    code_invalid,         // MFA_CODE_INVALID
    ticket_refused,       // the token service would not exchange a browser ticket
};

struct SignInRefusal {
    RefusalKind kind = RefusalKind::none;
    bool cloudflare = false;  // the answer came from the firewall in front of the service
    std::string ray;          // the firewall's CF-RAY id, which its operator can look up
    std::string retry_after;  // the Retry-After value, empty when the answer has none
    bool error_1015 = false;  // the firewall's own rate-limit code was in the body
};

// A refusal known by its kind alone, such as that of a sign-in result.
inline SignInRefusal refusal_of_kind(RefusalKind kind) {
    SignInRefusal refusal;
    refusal.kind = kind;
    return refusal;
}

// What an answer to a JSON request of the sign-in stands for: a rate limit for
// 429 or a JSON body reporting status 429 (the firewall's, of the network
// address, when the body is its error 1015 or its access-denied page); a
// firewall refusal for a firewall error body or page, or for an answer other
// than 200 that is no JSON object; else none. A server error is no refusal:
// nothing was held against the account. A 200 that cannot be read is no
// refusal either: the caller says so.
SignInRefusal refusal_of_answer(const Answer& answer);

// The refusal of a sign-in result (responseStatus.type); none for the others.
RefusalKind refusal_of_result(std::string_view type);

// True for the sign-in rate limits, the account's and the firewall's.
bool is_rate_limit(RefusalKind kind);

// True for the refusals that only a web browser or a key gets past.
bool needs_another_way_in(RefusalKind kind);

// What happened and what to do, one or two sentences; for the refusals that
// need another way in, followed by the browser route step by step and the
// key route. Whole lines, each ending in "\n"; empty for none. `sso_url` and
// `domain` are the run's, so the address to open is the one that works.
std::string refusal_advice(const SignInRefusal& refusal, std::string_view sso_url, std::string_view domain);

}  // namespace kestrix::service
