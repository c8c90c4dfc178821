/*
 * Works out why a sign-in was turned away and turns that into advice for the user. The reason is
 * drawn either from a whole HTTP answer, by its status, headers and body, or from the result type
 * that the service names; both lead to a RefusalKind. The advice is a text for that kind, followed
 * by the steps for a browser sign-in where another way in can help. A kind of none gives an empty
 * text.
 */
#include "service/access/refusals.hpp"

#include <fmt/format.h>

#include "service/access/ticket.hpp"
#include "service/http/headers.hpp"
#include "util/ascii_text.hpp"
#include "util/json_reader.hpp"

namespace kestrix::service {

namespace {

// A body that is not JSON, or is JSON of another type such as a list, gives false.
bool is_json_object(const std::string& body) {
    const auto document = util::read_json(body);
    return document && document->is_object();
}

bool contains(std::string_view text, std::string_view part) {
    return text.find(part) != std::string_view::npos;
}

// A JSON answer that reports a 429 in its body ({"error": {"status-code":
// "429", ...}}) rather than in its status line.
bool reports_too_many_requests(const std::string& body) {
    const auto document = util::read_json(body);
    if (!document || !document->is_object()) return false;
    const auto error = document->find("error");
    if (error == document->end() || !error->is_object()) return false;
    const auto code = error->find("status-code");
    if (code == error->end()) return false;
    // The code may come as the string "429" or as the integer 429; other forms, such as 429.0, do
    // not count.
    return (code->is_string() && code->get<std::string>() == "429") ||
           (code->is_number_integer() && code->get<long long>() == 429);
}

// " (Cloudflare, ray 8f1e2d3c4b5a6978)", " (Cloudflare)" or nothing.
std::string firewall_name(const SignInRefusal& refusal) {
    if (!refusal.cloudflare) return "";
    // The ray is printed only along with the firewall's name; refusal_of_answer sets the
    // cloudflare flag whenever it finds a ray, so none gets lost.
    return refusal.ray.empty() ? " (Cloudflare)" : fmt::format(" (Cloudflare, ray {})", refusal.ray);
}

// ", Retry-After: 300", or nothing.
std::string wait_asked(const SignInRefusal& refusal) {
    return refusal.retry_after.empty() ? "" : fmt::format(", Retry-After: {}", refusal.retry_after);
}

// Each text ends with a line break, because refusal_advice may append the browser steps directly.
// The switch has no default, so a compiler that checks switches over enums can point out a kind
// that lacks a text.
std::string what_happened(const SignInRefusal& refusal, std::string_view domain) {
    switch (refusal.kind) {
        case RefusalKind::firewall_page:
            return fmt::format(
                "The service's firewall{} turned this program away before the password was checked; it "
                "does this to programs, not to the account, and a web browser still gets through.\n",
                firewall_name(refusal));
        case RefusalKind::firewall_rule:
            return fmt::format(
                "A rule of the service's firewall{} denies this program access (error 1020); it is no "
                "verdict on the account, and a web browser still gets through.\n",
                firewall_name(refusal));
        case RefusalKind::firewall_rate_limit:
            // With error 1015 and a Retry-After of 300, the brackets read "(error 1015,
            // Retry-After: 300)"; without either, "(HTTP 429)".
            return fmt::format(
                "The service's firewall{} limits the requests from this network address ({}{}). "
                "Wait before the next run: every attempt in the meantime extends the limit.\n",
                firewall_name(refusal), refusal.error_1015 ? "error 1015" : "HTTP 429", wait_asked(refusal));
        case RefusalKind::rate_limit:
            return fmt::format(
                "The service takes no more sign-ins for this account for a while (HTTP 429{}). Such a "
                "block usually clears in one to a few hours, sometimes a day, and every attempt in the "
                "meantime starts it again.\n",
                wait_asked(refusal));
        case RefusalKind::captcha:
            return "The service wants a person to sign in through a web browser (it asks for a CAPTCHA), so "
                   "the password sign-in of a program does not get through now.\n";
        case RefusalKind::account_locked:
            return fmt::format(
                "The service has locked the account, usually after several wrong passwords. Unlock it by "
                "signing in on https://connect.{} in a web browser, then run Kestrix again.\n",
                domain);
        case RefusalKind::wrong_credentials:
            return "The service did not accept this user name and password. Check both and run Kestrix "
                   "again; several wrong tries in a row can lock the account.\n";
        case RefusalKind::code_invalid:
            return "The service did not accept the second-factor code. Run Kestrix again and enter the "
                   "newest code as soon as it arrives.\n";
        // Neither refusal_of_answer nor refusal_of_result yields this kind; a caller that wants
        // this text sets it itself.
        case RefusalKind::ticket_refused:
            return "The service did not accept the ticket. A ticket lives about a minute and works once "
                   "only: fetch a new one in the browser and use it at once.\n";
        case RefusalKind::none:
            break;
    }
    return "";
}

std::string browser_route(std::string_view sso_url, std::string_view domain) {
    // The sso_url is put in as it stands, so it needs its scheme and no slash at the end.
    return fmt::format(
        "To sign in through a web browser instead:\n"
        "  1. Open {}/mobile/sso/en_US/sign-in?clientId=GCM_ANDROID_DARK&service={} and sign in.\n"
        "  2. In the browser's developer tools (Network), the answer to the request "
        "\"mobile/api/login\" holds the ticket in \"serviceTicketId\": ST-...\n"
        "  3. Within a minute (a ticket lives about that long and works once), run:\n"
        "     kestrix --ticket 'ST-...' --remember ...\n"
        "The dependable alternative is a Personal API key: KESTRIX_API_KEY=... kestrix -f original ... (or "
        "--api-key).\n",
        sso_url, mobile_service_url(domain));
}

}  // namespace

// Sorts an answer by the first test that fits, so the order of the branches decides. An answer
// that fits none, such as a 403 with a plain JSON object, keeps the kind that the refusal was made
// with.
SignInRefusal refusal_of_answer(const Answer& answer) {
    SignInRefusal refusal;
    refusal.ray = header_value(answer.headers, "CF-RAY");
    refusal.retry_after = header_value(answer.headers, "Retry-After");
    // One sign is enough: a ray, the Server header in upper or lower case, or the wording of the
    // block page.
    refusal.cloudflare = !refusal.ray.empty() ||
                         util::equal_ignoring_case(header_value(answer.headers, "Server"), "cloudflare") ||
                         contains(answer.body, "used Cloudflare to restrict access");
    refusal.error_1015 = contains(answer.body, "error code: 1015");
    // The service sends "Server: cloudflare" on every answer, so the header
    // alone proves nothing; the page does.
    const bool denied_page = contains(answer.body, "used Cloudflare to restrict access") ||
                             (refusal.cloudflare && contains(answer.body, "Access denied"));
    // A 429 is split by who sent it. With error 1015 or a block page it is the firewall's limit on
    // the network address; a 429 with a JSON body and just the Server header is the service's
    // limit on the account. The advice differs accordingly.
    if (answer.status == 429) {
        refusal.kind =
            refusal.error_1015 || denied_page ? RefusalKind::firewall_rate_limit : RefusalKind::rate_limit;
    } else if (answer.status >= 500) {
        // Must come before the tests of the body: a 502 with an HTML error page would otherwise
        // reach the last branch and be called a firewall page.
        refusal.kind = RefusalKind::none;
    } else if (contains(answer.body, "error code: 1020")) {
        // Tested before denied_page, since a 1020 page that also says "Access denied" would
        // otherwise lose its more exact kind.
        refusal.kind = RefusalKind::firewall_rule;
    } else if (reports_too_many_requests(answer.body)) {
        // This catches a limit reported under another status, even 200, which the status test
        // above cannot see.
        refusal.kind = RefusalKind::rate_limit;
    } else if (denied_page || (answer.status != 200 && !is_json_object(answer.body))) {
        // Outside 200, a body that is no JSON object is taken as a page put in front of the
        // service. With status 200 the block page's own wording is needed.
        refusal.kind = RefusalKind::firewall_page;
    }
    // An error code in the body can settle the kind while no header or wording has set the flag;
    // without this the advice would leave out the firewall's name.
    if (refusal.kind == RefusalKind::firewall_rate_limit || refusal.kind == RefusalKind::firewall_rule) {
        refusal.cloudflare = true;  // its error codes are the firewall's own
    }
    return refusal;
}

// The types are matched exactly, case included. An unknown one becomes none, for which
// refusal_advice returns an empty text.
RefusalKind refusal_of_result(std::string_view type) {
    if (type == "CAPTCHA_REQUIRED") return RefusalKind::captcha;
    if (type == "ACCOUNT_LOCKED") return RefusalKind::account_locked;
    if (type == "INVALID_USERNAME_PASSWORD") return RefusalKind::wrong_credentials;
    if (type == "MFA_CODE_INVALID") return RefusalKind::code_invalid;
    return RefusalKind::none;
}

// Covers both limits, the service's on the account and the firewall's on the network address.
bool is_rate_limit(RefusalKind kind) {
    return kind == RefusalKind::rate_limit || kind == RefusalKind::firewall_rate_limit;
}

bool needs_another_way_in(RefusalKind kind) {
    switch (kind) {
        case RefusalKind::firewall_page:
        case RefusalKind::firewall_rule:
        case RefusalKind::firewall_rate_limit:
        case RefusalKind::rate_limit:
        case RefusalKind::captcha:
        case RefusalKind::ticket_refused:
            return true;
        // Here are the locked account, the wrong password, the wrong code and none: the first
        // three are put right by the user, and a browser sign-in would meet the same trouble. A
        // kind added later also lands here, without the browser steps, unless it is listed above.
        default:
            return false;
    }
}

std::string refusal_advice(const SignInRefusal& refusal, std::string_view sso_url, std::string_view domain) {
    std::string advice = what_happened(refusal, domain);
    // A captcha, for example, gives its own sentence and then the browser steps; wrong credentials
    // give the sentence alone.
    if (needs_another_way_in(refusal.kind)) advice += browser_route(sso_url, domain);
    return advice;
}

}  // namespace kestrix::service
