// The sign-in client's steps: the page visit, the credentials, the second
// factor and the ticket's exchange, the browser ticket, the renewal, and
// what each refusal becomes. No text of a failure holds a secret.

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "../../fakes.hpp"
#include "service/access/sign_in_client.hpp"
#include "service/http/errors.hpp"
#include "util/json.hpp"

namespace kestrix::service {
namespace {

using fakes::answer_of;
using fakes::FakeSender;
using fakes::SentRequest;
using std::chrono::hours;
using std::chrono::minutes;
using std::chrono::system_clock;

const std::string PASSWORD = "pass-secret-1";
const std::string TICKET = "ST-ticket-secret-2";
const std::string TOKEN_BODY =
    R"({"access_token": "access-1", "refresh_token": "refresh-1", "expires_in": 3600,
        "refresh_token_expires_in": 7776000})";

Settings test_settings() {
    const std::map<std::string, std::string> variables = {{"KESTRIX_BASE_URL", "https://connect.test"},
                                                          {"KESTRIX_SSO_URL", "https://sso.test"},
                                                          {"KESTRIX_DIAUTH_URL", "https://diauth.test"}};
    return settings_from([variables](const std::string& name) -> std::optional<std::string> {
        const auto found = variables.find(name);
        if (found == variables.end()) return std::nullopt;
        return found->second;
    });
}

// The step a request belongs to, by its address.
std::string step_of(const std::string& url) {
    if (url.starts_with("https://sso.test/mobile/sso/en/sign-in")) return "page";
    if (url.starts_with("https://sso.test/mobile/api/login?")) return "login";
    if (url.starts_with("https://sso.test/mobile/api/mfa/verifyCode?")) return "code";
    if (url == "https://diauth.test/di-oauth2-service/oauth/token") return "token";
    return "unknown " + url;
}

// The value of one field of a form body, "" when it has none.
std::string form_field(const std::string& body, const std::string& name) {
    const std::string start = name + "=";
    for (std::size_t at = 0; at < body.size();) {
        const std::size_t end = std::min(body.find('&', at), body.size());
        if (body.compare(at, start.size(), start) == 0)
            return body.substr(at + start.size(), end - at - start.size());
        at = end + 1;
    }
    return "";
}

Answer result(const std::string& type, const std::string& more = "") {
    return answer_of(200, R"({"responseStatus": {"type": ")" + type + R"("})" + more + "}");
}

const Answer SUCCESS = result("SUCCESSFUL", R"(, "serviceTicketId": "ST-issued-3")");

class SignInSteps : public testing::Test {
protected:
    SignInSteps() {
        answers_ = {
            {"page", [](const SentRequest&) { return answer_of(200, "<html/>"); }},
            {"login", [](const SentRequest&) { return SUCCESS; }},
            {"token", [](const SentRequest&) { return answer_of(200, TOKEN_BODY); }},
        };
        sender_.answer = [this](const SentRequest& request) {
            const auto found = answers_.find(step_of(request.url));
            if (found == answers_.end()) throw Failure("unexpected request " + request.url);
            return found->second(request);
        };
    }

    std::vector<std::string> steps() const {
        std::vector<std::string> steps;
        for (const auto& request : sender_.sent) steps.push_back(step_of(request.url));
        return steps;
    }

    // The failure of signing in, "" when it succeeded; the secrets are in none.
    std::string sign_in_failure() {
        try {
            client_.sign_in("ann@example.com", PASSWORD);
            return "";
        } catch (const AuthenticationError& failure) {
            const std::string text = std::string(failure.what()) + failure.advice();
            EXPECT_EQ(text.find(PASSWORD), std::string::npos) << text;
            EXPECT_EQ(text.find("ST-issued-3"), std::string::npos) << text;
            return failure.what();
        }
    }

    const Settings settings_ = test_settings();
    std::map<std::string, std::function<Answer(const SentRequest&)>> answers_;
    FakeSender sender_;
    int codes_asked_ = 0;
    SignInClient client_{settings_,
                         [this] {
                             ++codes_asked_;
                             return std::string("123456");
                         },
                         sender_.sender()};
};

TEST_F(SignInSteps, ThePasswordSignInVisitsThePageSendsTheCredentialsAndExchangesTheTicket) {
    ASSERT_EQ(sign_in_failure(), "");
    EXPECT_EQ(steps(), (std::vector<std::string>{"page", "login", "token"}));
    const Json credentials = Json::parse(sender_.sent[1].body.value());
    EXPECT_EQ(credentials["username"], "ann@example.com");
    EXPECT_EQ(credentials["password"], PASSWORD);
    EXPECT_EQ(sender_.sent[1].header("Origin"), "https://sso.test");
    EXPECT_FALSE(sender_.sent[0].body.has_value());  // the page is a GET
    const std::string exchange = sender_.sent[2].body.value();
    EXPECT_EQ(form_field(exchange, "service_ticket"), "ST-issued-3");
    EXPECT_EQ(form_field(exchange, "client_id"), settings_.client_ids.front());
    EXPECT_EQ(codes_asked_, 0);
    ASSERT_TRUE(client_.tokens());
    EXPECT_EQ(client_.tokens()->refresh_token, "refresh-1");
    EXPECT_EQ(client_.tokens()->client_id, settings_.client_ids.front());
    EXPECT_EQ(client_.token_text(), "Bearer access-1");
    EXPECT_EQ(sender_.sent.size(), 3U);  // a fresh token needs no renewal
}

TEST_F(SignInSteps, AFailedPageVisitDoesNotStopTheSignIn) {
    using Step = std::function<Answer(const SentRequest&)>;
    const std::vector<Step> pages = {
        [](const SentRequest&) -> Answer { throw ConnectionFailure("refused"); },
        [](const SentRequest&) -> Answer { throw ExchangeFailure("cut off"); },
    };
    for (const auto& page : pages) {
        answers_["page"] = page;
        sender_.sent.clear();
        EXPECT_EQ(sign_in_failure(), "");
        EXPECT_EQ(steps(), (std::vector<std::string>{"page", "login", "token"}));
    }
}

TEST_F(SignInSteps, ASecondFactorIsAskedForAndSentWithTheMethodLastUsed) {
    struct Case {
        std::string info;
        std::string method;
    };
    for (const auto& c :
         std::vector<Case>{{R"(, "customerMfaInfo": {"mfaLastMethodUsed": "sms"})", "sms"}, {"", "email"}}) {
        answers_["login"] = [&](const SentRequest&) { return result("MFA_REQUIRED", c.info); };
        answers_["code"] = [](const SentRequest&) { return SUCCESS; };
        sender_.sent.clear();
        codes_asked_ = 0;
        ASSERT_EQ(sign_in_failure(), "") << c.method;
        EXPECT_EQ(steps(), (std::vector<std::string>{"page", "login", "code", "token"})) << c.method;
        EXPECT_EQ(codes_asked_, 1) << c.method;
        const Json verification = Json::parse(sender_.sent[2].body.value());
        EXPECT_EQ(verification["mfaMethod"], c.method);
        EXPECT_EQ(verification["mfaVerificationCode"], "123456");
    }
}

TEST_F(SignInSteps, EachRefusedSignInSaysWhatHappened) {
    struct Case {
        std::string name;
        Answer login;
        std::string message;  // the start of the failure's text
        bool credentials_refused = false;
        bool rate_limited = false;
    };
    const std::vector<Case> cases = {
        {"wrong password", result("INVALID_USERNAME_PASSWORD"), "the user name or password was not accepted",
         true},
        {"captcha", result("CAPTCHA_REQUIRED"), "the service asks for a CAPTCHA"},
        {"locked", result("ACCOUNT_LOCKED"), "the account is locked"},
        {"no result", answer_of(200, "{}"), "the sign-in service gave an answer without a result"},
        {"other result", result("SOMETHING_NEW"), "the sign-in ended with SOMETHING_NEW"},
        {"no ticket", result("SUCCESSFUL"), "the sign-in succeeded but the service gave no ticket"},
        {"rate limit", answer_of(429, "{}", {{"Retry-After", "120"}}),
         "the service refused the sign-in (HTTP 429", false, true},
        {"server error", answer_of(502, "oops"), "the sign-in service failed (HTTP 502)"},
        {"unreadable", answer_of(200, "<html>"), "the sign-in service sent an answer that could not be read"},
    };
    for (const auto& c : cases) {
        answers_["login"] = [&](const SentRequest&) { return c.login; };
        sender_.sent.clear();
        bool credentials_refused = false;
        bool rate_limited = false;
        try {
            client_.sign_in("ann@example.com", PASSWORD);
            ADD_FAILURE() << c.name << ": signed in";
        } catch (const SignInRateLimited& failure) {
            rate_limited = true;
            EXPECT_EQ(failure.retry_after(), "120") << c.name;
            EXPECT_TRUE(std::string(failure.what()).starts_with(c.message))
                << c.name << ": " << failure.what();
        } catch (const AuthenticationError& failure) {
            credentials_refused = failure.credentials_refused();
            EXPECT_TRUE(std::string(failure.what()).starts_with(c.message))
                << c.name << ": " << failure.what();
            EXPECT_EQ(std::string(failure.what()).find(PASSWORD), std::string::npos) << c.name;
        }
        EXPECT_EQ(credentials_refused, c.credentials_refused) << c.name;
        EXPECT_EQ(rate_limited, c.rate_limited) << c.name;
        EXPECT_EQ(steps(), (std::vector<std::string>{"page", "login"})) << c.name;  // no exchange
        EXPECT_FALSE(client_.tokens()) << c.name;
    }
}

TEST_F(SignInSteps, AWrongCodeIsARefusalOfTheCredentials) {
    answers_["login"] = [](const SentRequest&) { return result("MFA_REQUIRED"); };
    answers_["code"] = [](const SentRequest&) { return result("MFA_CODE_INVALID"); };
    try {
        client_.sign_in("ann@example.com", PASSWORD);
        ADD_FAILURE() << "signed in";
    } catch (const AuthenticationError& failure) {
        EXPECT_STREQ(failure.what(), "the code was not accepted");
        EXPECT_TRUE(failure.credentials_refused());
    }
}

TEST_F(SignInSteps, TheTicketIsOfferedToEachClientIdUntilOneTakesIt) {
    struct Case {
        std::string name;
        std::vector<long> statuses;  // of the exchanges, in turn
        std::string failure;
        std::size_t client_id_used;
    };
    const std::vector<Case> cases = {
        {"the first", {200}, "", 0},
        {"the third", {400, 401, 200}, "", 2},
        {"none",
         {400, 400, 401, 400},
         "the service did not exchange the sign-in ticket for a token (HTTP 400, 400, 401, 400)",
         0},
        {"a rate limit stops it", {400, 429}, "the service refused the sign-in (HTTP 429)", 0},
    };
    for (const auto& c : cases) {
        std::size_t exchange = 0;
        answers_["token"] = [&](const SentRequest&) {
            const long status = c.statuses.at(exchange++);
            return answer_of(status, status == 200 ? TOKEN_BODY : "{}");
        };
        sender_.sent.clear();
        EXPECT_TRUE(sign_in_failure().starts_with(c.failure)) << c.name;
        EXPECT_EQ(exchange, c.statuses.size()) << c.name;
        for (std::size_t i = 0; i < exchange; ++i) {
            EXPECT_EQ(form_field(*sender_.sent.at(2 + i).body, "client_id"), settings_.client_ids.at(i))
                << c.name;
        }
        if (c.failure.empty()) {
            EXPECT_EQ(client_.tokens()->client_id, settings_.client_ids.at(c.client_id_used)) << c.name;
        }
    }
}

TEST_F(SignInSteps, TroubleReachingTheServiceIsAFailureOfTheSignIn) {
    answers_["login"] = [](const SentRequest&) -> Answer { throw ConnectionFailure("connection refused"); };
    EXPECT_TRUE(sign_in_failure().starts_with("cannot reach the sign-in service: connection refused"));
    answers_["login"] = [](const SentRequest&) -> Answer { throw ExchangeFailure("cut off"); };
    EXPECT_TRUE(sign_in_failure().starts_with("the sign-in service broke off its answer: cut off"));
}

TEST_F(SignInSteps, ASecretThatIsNotUtf8IsRefusedBeforeAnyRequest) {
    for (const std::string& bad : {std::string("pa\xffss"), std::string("\xc3")}) {
        try {
            client_.sign_in("ann@example.com", bad);
            ADD_FAILURE() << "signed in";
        } catch (const AuthenticationError& failure) {
            EXPECT_TRUE(std::string(failure.what()).starts_with("the password is not UTF-8 text"));
            EXPECT_EQ(std::string(failure.what()).find(bad), std::string::npos);
        }
    }
    EXPECT_TRUE(sender_.sent.empty());
}

TEST_F(SignInSteps, ABrowserTicketIsExchangedOnceWithTheFirstClientId) {
    client_.sign_in_with_ticket(TICKET, "https://mobile.test/");
    ASSERT_EQ(steps(), std::vector<std::string>{"token"});
    EXPECT_EQ(form_field(*sender_.sent[0].body, "service_ticket"), TICKET);
    EXPECT_EQ(form_field(*sender_.sent[0].body, "client_id"), settings_.client_ids.front());
    EXPECT_EQ(client_.token_text(), "Bearer access-1");

    for (const long status : {400L, 401L, 500L}) {
        answers_["token"] = [status](const SentRequest&) { return answer_of(status, "{}"); };
        sender_.sent.clear();
        try {
            client_.sign_in_with_ticket(TICKET, "https://mobile.test/");
            ADD_FAILURE() << status << ": exchanged";
        } catch (const AuthenticationError& failure) {
            const std::string text = failure.what();
            EXPECT_NE(text.find("a ticket lives about a minute and works once"), std::string::npos) << text;
            EXPECT_EQ((text + failure.advice()).find(TICKET), std::string::npos) << text;
        }
        EXPECT_EQ(sender_.sent.size(), 1U) << status;  // a failed exchange may have spent the ticket
    }
}

TEST_F(SignInSteps, ATokenNearItsEndIsRenewedWithTheRefreshTokenBeforeUse) {
    const auto now = system_clock::now();
    client_.resume({"CLIENT-2", "old-access", now + minutes(10), "old-refresh", now + hours(24)});
    std::vector<SignInTokens> renewed;
    client_.when_renewed([&](const SignInTokens& tokens) { renewed.push_back(tokens); });
    EXPECT_TRUE(client_.renewal_due());
    EXPECT_EQ(client_.token_text(), "Bearer access-1");
    ASSERT_EQ(steps(), std::vector<std::string>{"token"});
    const std::string body = *sender_.sent[0].body;
    EXPECT_EQ(form_field(body, "grant_type"), "refresh_token");
    EXPECT_EQ(form_field(body, "refresh_token"), "old-refresh");
    EXPECT_EQ(form_field(body, "client_id"), "CLIENT-2");  // the client id that issued it
    ASSERT_EQ(renewed.size(), 1U);
    EXPECT_EQ(renewed[0].refresh_token, "refresh-1");
    EXPECT_FALSE(client_.renewal_due());

    // With a handler for due renewals, it is called instead.
    client_.resume({"CLIENT-2", "old-access", now + minutes(10), "old-refresh", now + hours(24)});
    int due = 0;
    client_.when_due([&] { ++due; });
    sender_.sent.clear();
    EXPECT_EQ(client_.token_text(), "Bearer old-access");
    EXPECT_EQ(due, 1);
    EXPECT_TRUE(sender_.sent.empty());
}

TEST_F(SignInSteps, ARenewalTurnedDownForGoodEndsTheSignIn) {
    struct Case {
        std::string name;
        std::function<Answer(const SentRequest&)> answer;
        bool ended;  // SignInEnded rather than another AuthenticationError
    };
    const std::vector<Case> cases = {
        {"401", [](const SentRequest&) { return answer_of(401, ""); }, true},
        {"invalid_grant", [](const SentRequest&) { return answer_of(400, R"({"error": "invalid_grant"})"); },
         true},
        {"another 400", [](const SentRequest&) { return answer_of(400, R"({"error": "invalid_request"})"); },
         false},
        {"server error", [](const SentRequest&) { return answer_of(503, ""); }, false},
        {"no connection", [](const SentRequest&) -> Answer { throw ConnectionFailure("refused"); }, false},
        {"no access token", [](const SentRequest&) { return answer_of(200, R"({"expires_in": 3600})"); },
         false},
    };
    const auto now = system_clock::now();
    for (const auto& c : cases) {
        client_.resume({"CLIENT-2", "old-access", now + minutes(10), "old-refresh", now + hours(24)});
        answers_["token"] = c.answer;
        bool ended = false;
        try {
            client_.renew();
            ADD_FAILURE() << c.name << ": renewed";
        } catch (const SignInEnded&) {
            ended = true;
        } catch (const AuthenticationError& failure) {
            EXPECT_EQ(std::string(failure.what()).find("old-refresh"), std::string::npos) << c.name;
        }
        EXPECT_EQ(ended, c.ended) << c.name;
        EXPECT_EQ(client_.tokens()->refresh_token, "old-refresh") << c.name;
    }
}

TEST_F(SignInSteps, ARenewalWithoutANewRefreshTokenKeepsTheOldOne) {
    const auto now = system_clock::now();
    client_.resume({"CLIENT-2", "old-access", now + minutes(10), "old-refresh", now + hours(24)});
    answers_["token"] = [](const SentRequest&) {
        return answer_of(200, R"({"access_token": "access-2", "expires_in": 7200})");
    };
    client_.renew();
    EXPECT_EQ(client_.tokens()->access_token, "access-2");
    EXPECT_EQ(client_.tokens()->refresh_token, "old-refresh");
    EXPECT_GT(client_.tokens()->access_ends, now + hours(1));
}

TEST(SignInClientWithoutSignIn, HasNoTokenToGive) {
    const Settings settings = test_settings();
    FakeSender sender;
    SignInClient client(
        settings, [] { return std::string(); }, sender.sender());
    EXPECT_FALSE(client.tokens());
    EXPECT_THROW(client.token_text(), AuthenticationError);
    EXPECT_TRUE(sender.sent.empty());
}

}  // namespace
}  // namespace kestrix::service
