/*
 * Checks how a failed sign-in is sorted into a kind of refusal and what the user is then told. The
 * kind comes either from a whole HTTP answer, by its status, headers and body, or from the result
 * type the service names. refusal_advice turns the kind into text, and needs_another_way_in has to
 * agree with that text on whether other ways to sign in are worth offering. The tests are tables,
 * and each row prints its input when it fails, so a new case is usually one more row.
 */
#include <gtest/gtest.h>

#include "service/access/refusals.hpp"

namespace kestrix::service {
namespace {

// Names the firewall in its title, so that rows without any headers can show that the body alone
// is enough to recognise it.
const char* const ACCESS_DENIED =
    "<!DOCTYPE html><html><head><title>Access denied | sso.garmin.com used Cloudflare to restrict access"
    "</title></head><body>...</body></html>";

// The kind and the cloudflare flag are separate results: an answer can pass through the firewall's
// servers without being refused by them. An empty ray or retry_after means that the answer gave
// none.
struct AnswerCase {
    Answer answer;
    RefusalKind kind;
    bool cloudflare;
    std::string ray;
    std::string retry_after;
};

TEST(RefusalOfAnswer, TellsTheFirewallAndTheRateLimitsApart) {
    // With a 429, passing through Cloudflare is not enough to blame the firewall. The body has to
    // say so as well, by error 1015 or by an access-denied page with a mark of the firewall;
    // otherwise the limit is the account's. With a 403, error 1020 is a rule and an HTML page is
    // the firewall's page. The 500 and 503 rows stay without a refusal even when the body carries
    // a firewall error code.
    const std::vector<AnswerCase> cases = {
        {{429, "", {{"Retry-After", "300"}}, R"({"message":"Too Many Requests"})"},
         RefusalKind::rate_limit,
         false,
         "",
         "300"},
        {{429, "", {{"Server", "cloudflare"}, {"CF-RAY", "8f1e2d3c4b5a6978-AMS"}}, ""},
         RefusalKind::rate_limit,
         true,
         "8f1e2d3c4b5a6978-AMS",
         ""},
        {{429, "", {{"Retry-After", "60"}}, "error code: 1015"},
         RefusalKind::firewall_rate_limit,
         true,
         "",
         "60"},
        {{403, "", {{"server", "cloudflare"}}, "error code: 1020"}, RefusalKind::firewall_rule, true, "", ""},
        {{403, "", {}, ACCESS_DENIED}, RefusalKind::firewall_page, true, "", ""},
        {{403, "", {{"Server", "CloudFlare"}}, "<html>Forbidden</html>"},
         RefusalKind::firewall_page,
         true,
         "",
         ""},
        // A 200 that cannot be read is no refusal: the caller says it could not be read.
        {{200, "", {}, "<html>Just a moment...</html>"}, RefusalKind::none, false, "", ""},
        {{200, "", {}, "[]"}, RefusalKind::none, false, "", ""},
        {{200, "", {}, ""}, RefusalKind::none, false, "", ""},
        {{200, "", {{"Server", "cloudflare"}}, R"({"responseStatus":{"type":"SUCC)"},
         RefusalKind::none,
         true,
         "",
         ""},
        // ... unless it is the firewall's own page.
        {{200, "", {}, ACCESS_DENIED}, RefusalKind::firewall_page, true, "", ""},
        // A 429 reported inside a JSON body, as a number or a text.
        {{200, "", {}, R"({"error":{"status-code":"429","message":"Too many requests"}})"},
         RefusalKind::rate_limit,
         false,
         "",
         ""},
        {{400, "", {{"Retry-After", "30"}}, R"({"error":{"status-code":429}})"},
         RefusalKind::rate_limit,
         false,
         "",
         "30"},
        {{200, "", {}, R"({"error":{"status-code":"500"}})"}, RefusalKind::none, false, "", ""},
        // The firewall's access-denied page with 429 blocks the address, not the account.
        {{429, "", {{"Server", "cloudflare"}}, "<html><title>Access denied</title></html>"},
         RefusalKind::firewall_rate_limit,
         true,
         "",
         ""},
        {{429, "", {}, ACCESS_DENIED}, RefusalKind::firewall_rate_limit, true, "", ""},
        // "Access denied" without any mark of the firewall is the account's limit.
        {{429, "", {}, "Access denied"}, RefusalKind::rate_limit, false, "", ""},
        {{500, "", {}, "<html>oops</html>"}, RefusalKind::none, false, "", ""},
        {{503, "", {{"Server", "cloudflare"}}, "<html>down</html>"}, RefusalKind::none, true, "", ""},
        // A server error, not the firewall turning a program away, whatever its body.
        {{500, "", {}, "<html>Internal Server Error</html>"}, RefusalKind::none, false, "", ""},
        {{500, "", {}, "error code: 1020"}, RefusalKind::none, false, "", ""},
        {{200,
          "",
          {{"Server", "cloudflare"}, {"CF-RAY", "1-AMS"}},
          R"({"responseStatus":{"type":"SUCCESSFUL"}})"},
         RefusalKind::none,
         true,
         "1-AMS",
         ""},
        {{401, "", {}, R"({"responseStatus":{"type":"INVALID_USERNAME_PASSWORD"}})"},
         RefusalKind::none,
         false,
         "",
         ""},
        {{400, "", {}, R"({"error":"invalid_grant"})"}, RefusalKind::none, false, "", ""},
    };
    for (const auto& c : cases) {
        const SignInRefusal refusal = refusal_of_answer(c.answer);
        EXPECT_EQ(refusal.kind, c.kind) << c.answer.status << " " << c.answer.body;
        // The 503 row shows why this is checked apart from the kind: its Server header sets the
        // flag, yet nothing was refused. Header names and the server's name are matched whatever
        // their case.
        EXPECT_EQ(refusal.cloudflare, c.cloudflare) << c.answer.status << " " << c.answer.body;
        EXPECT_EQ(refusal.ray, c.ray) << c.answer.body;
        EXPECT_EQ(refusal.retry_after, c.retry_after) << c.answer.body;
    }
}

TEST(RefusalOfResult, NamesTheResultsThatRefuse) {
    // Names are matched exactly, so the lower-case one is no refusal. MFA_REQUIRED is none either:
    // it asks for the next step of the sign-in, while MFA_CODE_INVALID turns down a code already
    // given.
    const std::vector<std::pair<std::string, RefusalKind>> cases = {
        {"CAPTCHA_REQUIRED", RefusalKind::captcha},
        {"ACCOUNT_LOCKED", RefusalKind::account_locked},
        {"INVALID_USERNAME_PASSWORD", RefusalKind::wrong_credentials},
        {"MFA_CODE_INVALID", RefusalKind::code_invalid},
        {"SUCCESSFUL", RefusalKind::none},
        {"MFA_REQUIRED", RefusalKind::none},
        {"", RefusalKind::none},
        {"captcha_required", RefusalKind::none},
    };
    for (const auto& [type, kind] : cases) EXPECT_EQ(refusal_of_result(type), kind) << type;
}

// Belongs to the garmin.cn domain that the test below passes in. The sign-in host and the service
// address both have to follow the domain, so a fixed garmin.com in either would be noticed.
const char* const ROUTE_ADDRESS =
    "  1. Open https://sso.garmin.cn/mobile/sso/en_US/sign-in?clientId=GCM_ANDROID_DARK"
    "&service=https://mobile.integration.garmin.cn/gcm/android and sign in.\n";

// Holds a part of the expected first line rather than all of it, so the rest of the wording can
// change without touching the table.
struct AdviceCase {
    SignInRefusal refusal;
    std::string first_line_part;
    bool browser_route;
};

TEST(RefusalAdvice, SaysWhatHappenedAndGivesTheOtherWaysInWhereOnlyTheyHelp) {
    // The two firewall_rate_limit rows differ in the last value of the refusal alone. With true
    // the text names error 1015; with false it speaks of a limit on the network address and HTTP
    // 429. Details in brackets appear when they are known: without a Retry-After the text is just
    // "(HTTP 429)".
    const std::vector<AdviceCase> cases = {
        {{RefusalKind::firewall_page, true, "8f1e-AMS", ""},
         "firewall (Cloudflare, ray 8f1e-AMS) turned",
         true},
        {{RefusalKind::firewall_page, false, "", ""},
         "The service's firewall turned this program away",
         true},
        {{RefusalKind::firewall_rule, true, "", ""}, "(error 1020)", true},
        {{RefusalKind::firewall_rate_limit, true, "", "60", true}, "(error 1015, Retry-After: 60)", true},
        {{RefusalKind::firewall_rate_limit, true, "", "60", false},
         "limits the requests from this network address (HTTP 429, Retry-After: 60)",
         true},
        {{RefusalKind::rate_limit, false, "", "300"}, "(HTTP 429, Retry-After: 300)", true},
        {{RefusalKind::rate_limit, false, "", ""}, "(HTTP 429). Such a block", true},
        {{RefusalKind::captcha, false, "", ""}, "CAPTCHA", true},
        {{RefusalKind::ticket_refused, false, "", ""}, "lives about a minute and works once only", true},
        {{RefusalKind::account_locked, false, "", ""}, "https://connect.garmin.cn in a web browser", false},
        {{RefusalKind::wrong_credentials, false, "", ""},
         "did not accept this user name and password",
         false},
        {{RefusalKind::code_invalid, false, "", ""}, "did not accept the second-factor code", false},
    };
    for (const auto& c : cases) {
        const std::string advice = refusal_advice(c.refusal, "https://sso.garmin.cn", "garmin.cn");
        // What happened has to stand in the first line, before any instructions, so the search is
        // limited to the text up to the first line end.
        const std::string first_line = advice.substr(0, advice.find('\n'));
        EXPECT_NE(first_line.find(c.first_line_part), std::string::npos) << advice;
        EXPECT_TRUE(advice.ends_with("\n")) << advice;
        // Compares presence with the expected flag, so the row fails when the route is missing and
        // also when it is offered needlessly. A wrong password or a locked account would stop the
        // user in a browser too, so those rows expect no other route.
        EXPECT_EQ(advice.find(ROUTE_ADDRESS) != std::string::npos, c.browser_route) << advice;
        EXPECT_EQ(advice.find("kestrix --ticket 'ST-...' --remember") != std::string::npos, c.browser_route);
        EXPECT_EQ(advice.find("KESTRIX_API_KEY=... kestrix -f original") != std::string::npos,
                  c.browser_route);
        // Callers can decide by the kind alone, so this answer must not drift from what the advice
        // says.
        EXPECT_EQ(needs_another_way_in(c.refusal.kind), c.browser_route);
    }
    // Stands outside the table because no refusal gives empty text, which could not meet the check
    // for a closing line end.
    EXPECT_EQ(refusal_advice(refusal_of_kind(RefusalKind::none), "https://sso.garmin.com", "garmin.com"), "");
}

}  // namespace
}  // namespace kestrix::service
