// The run's access renewing a taken-up sign-in whose token the service
// refuses: which answers ask for a renewal, the request sent once more with
// the new token, the password sign-in after a refused renewal or a renewed
// token refused too, and that this happens at most twice in a run.

#include <gtest/gtest.h>

#include <chrono>
#include <ctime>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "../../csv/log_capture.hpp"
#include "../../fakes.hpp"
#include "../../temp_folder.hpp"
#include "service/access/access.hpp"
#include "service/http/errors.hpp"
#include "service/saved/saved_sign_in.hpp"

namespace kestrix::service {
namespace {

using fakes::answer_of;
using fakes::FakeSender;
using fakes::SentRequest;
using std::chrono::hours;
using std::chrono::system_clock;

const std::string USER = "ann@example.com";
const std::string DATA_URL = "https://connect.test/activity-service/activity/1";
const Headers TOKEN_NOT_ACTIVE = {{"WWW-Authenticate", R"(Bearer error="invalid_token")"}};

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

PaceIo still_time() {
    return {[] { return 0.0; }, [] { return std::time_t{0}; }, [](double) {}, [](const Refusal&) {}};
}

std::string token_body(const std::string& access) {
    return R"({"access_token": ")" + access + R"(", "refresh_token": ")" + access +
           R"(-refresh", "expires_in": 3600})";
}

// What a request was, in short: "data <token>", "renewal", "page", "login" or "password exchange".
std::string kind_of(const SentRequest& request) {
    if (request.url == DATA_URL) return "data " + request.header("Authorization");
    if (request.url.starts_with("https://sso.test/mobile/sso/")) return "page";
    if (request.url.starts_with("https://sso.test/mobile/api/login")) return "login";
    if (request.body && request.body->find("grant_type=refresh_token") != std::string::npos) return "renewal";
    if (request.body && request.body->find("service_ticket=") != std::string::npos)
        return "password exchange";
    return "unknown " + request.url;
}

class AccessRenewal : public testing::Test {
protected:
    AccessRenewal() {
        sender_.answer = [this](const SentRequest& request) {
            const std::string kind = kind_of(request);
            if (kind.starts_with("data ")) {
                const Answer answer = data_answers_.empty() ? answer_of(200, "{}") : data_answers_.front();
                if (!data_answers_.empty()) data_answers_.erase(data_answers_.begin());
                return answer;
            }
            if (kind == "renewal") return renewal_;
            if (kind == "page") return answer_of(200, "<html/>");
            if (kind == "login") {
                return answer_of(200,
                                 R"({"responseStatus": {"type": "SUCCESSFUL"}, "serviceTicketId": "ST-1"})");
            }
            if (kind == "password exchange") return answer_of(200, token_body("by-password"));
            throw Failure(kind);
        };
        saved_.username = USER;
        saved_.password = "secret";
    }

    // The run took up the saved sign-in with the access token "saved".
    void take_up_saved_sign_in() {
        const SignInTokens tokens{settings_.client_ids.front(), "saved", system_clock::now() + hours(1),
                                  "saved-refresh", system_clock::now() + hours(24)};
        state_.write(saved_sign_in_name(settings_.domain, USER),
                     saved_sign_in_text(saved_sign_in_of(settings_, USER, tokens)));
        access_.sign_in_client().resume(tokens);
        access_.took_up({saved_, state_, USER});
    }

    // The body of a data request, or the failure's text.
    std::string fetched() {
        testing::internal::CaptureStdout();
        std::string outcome;
        try {
            outcome = access_.fetch(DATA_URL);
        } catch (const HttpError& failure) {
            outcome = "HTTP " + std::to_string(failure.status());
        }
        console_ += testing::internal::GetCapturedStdout();
        return outcome;
    }

    std::vector<std::string> kinds() const {
        std::vector<std::string> kinds;
        for (const auto& request : sender_.sent) kinds.push_back(kind_of(request));
        return kinds;
    }

    bool saved_sign_in_kept() const {
        return state_.read(saved_sign_in_name(settings_.domain, USER)).has_value();
    }

    const testing_support::TempFolder temp_{"access"};
    const StateFolder state_{(temp_.path() / "state").string()};
    const Settings settings_ = test_settings();
    FakeSender sender_;
    std::vector<Answer> data_answers_;
    Answer renewal_ = answer_of(200, token_body("renewed"));
    Args saved_;
    std::string console_;
    std::vector<std::string> asked_;  // the prompts the run's Access asked, in order
    const Prompts prompts_{[this](std::string_view prompt) { return answer(prompt); },
                           [this](std::string_view prompt) { return answer(prompt); }};
    Access access_{settings_, PaceRules{}, still_time(), prompts_, sender_.sender()};

private:
    std::string answer(std::string_view prompt) {
        asked_.emplace_back(prompt);
        return "typed";
    }
};

TEST_F(AccessRenewal, OnlyATakenUpSignInsTokenThatIsNotActiveIsRenewed) {
    struct Case {
        std::string name;
        bool taken_up;
        Answer refusal;
        std::vector<std::string> requests;
        std::string outcome;
    };
    const std::vector<Case> cases = {
        {"taken up, not active",
         true,
         answer_of(401, "", TOKEN_NOT_ACTIVE),
         {"data Bearer saved", "renewal", "data Bearer renewed"},
         "{}"},
        {"taken up, another 401",
         true,
         answer_of(401, "", {{"WWW-Authenticate", "Basic"}}),
         {"data Bearer saved"},
         "HTTP 401"},
        {"taken up, 401 without a reason", true, answer_of(401, ""), {"data Bearer saved"}, "HTTP 401"},
        {"taken up, 403", true, answer_of(403, "", TOKEN_NOT_ACTIVE), {"data Bearer saved"}, "HTTP 403"},
        {"signed in now", false, answer_of(401, "", TOKEN_NOT_ACTIVE), {"data Bearer saved"}, "HTTP 401"},
    };
    for (const auto& c : cases) {
        Access access(settings_, PaceRules{}, still_time(), terminal_prompts(), sender_.sender());
        const SignInTokens tokens{settings_.client_ids.front(), "saved", system_clock::now() + hours(1),
                                  "saved-refresh", system_clock::now() + hours(24)};
        access.sign_in_client().resume(tokens);
        if (c.taken_up) access.took_up({saved_, state_, USER});
        sender_.sent.clear();
        data_answers_ = {c.refusal};
        const csv::testing_log::LogCapture log;
        std::string outcome;
        try {
            outcome = access.fetch(DATA_URL);
        } catch (const HttpError& failure) {
            outcome = "HTTP " + std::to_string(failure.status());
        }
        EXPECT_EQ(outcome, c.outcome) << c.name;
        EXPECT_EQ(kinds(), c.requests) << c.name;
        const bool renewed = c.requests.size() > 1;
        EXPECT_EQ(log.lines().find("info The service refused the access token of " + USER +
                                   "; it is renewed") != std::string::npos,
                  renewed)
            << c.name << ": " << log.lines();
    }
}

// Without a password in the record, the password sign-in that a refused
// token leads to asks for it through the prompts the run's Access was given.
TEST_F(AccessRenewal, ThePasswordSignInAfterARefusalAsksThroughTheGivenPrompts) {
    saved_.password.reset();
    take_up_saved_sign_in();
    data_answers_ = {answer_of(401, "", TOKEN_NOT_ACTIVE)};
    renewal_ = answer_of(400, R"({"error": "invalid_grant"})");
    const csv::testing_log::LogCapture log;
    EXPECT_EQ(fetched(), "{}");
    EXPECT_EQ(asked_, std::vector<std::string>{"Password: "});
    EXPECT_EQ(kinds().back(), "data Bearer by-password");
}

TEST_F(AccessRenewal, ARefusedRenewalGivesWayToThePasswordSignIn) {
    take_up_saved_sign_in();
    data_answers_ = {answer_of(401, "", TOKEN_NOT_ACTIVE)};
    renewal_ = answer_of(400, R"({"error": "invalid_grant"})");
    const csv::testing_log::LogCapture log;
    EXPECT_EQ(fetched(), "{}");
    EXPECT_EQ(kinds(), (std::vector<std::string>{"data Bearer saved", "renewal", "page", "login",
                                                 "password exchange", "data Bearer by-password"}));
    EXPECT_FALSE(saved_sign_in_kept());
    EXPECT_NE(log.lines().find("The saved sign-in of " + USER +
                               " is no longer accepted (the service says its "
                               "token is not active, and its renewal was refused)"),
              std::string::npos)
        << log.lines();
    EXPECT_NE(console_.find("Authenticating using OAuth... "), std::string::npos);
}

TEST_F(AccessRenewal, ARenewedTokenRefusedTooGivesWayToThePasswordSignInAndThenTheRefusalsStand) {
    take_up_saved_sign_in();
    const Answer not_active = answer_of(401, "", TOKEN_NOT_ACTIVE);
    const csv::testing_log::LogCapture log;
    // Renewed, and refused again: the request is not sent a third time.
    data_answers_ = {not_active, not_active};
    EXPECT_EQ(fetched(), "HTTP 401");
    EXPECT_EQ(kinds(), (std::vector<std::string>{"data Bearer saved", "renewal", "data Bearer renewed"}));
    // The next refusal: the password sign-in, and the request once more.
    sender_.sent.clear();
    data_answers_ = {not_active};
    EXPECT_EQ(fetched(), "{}");
    EXPECT_EQ(kinds(), (std::vector<std::string>{"data Bearer renewed", "page", "login", "password exchange",
                                                 "data Bearer by-password"}));
    EXPECT_NE(log.lines().find("(the service says its token is not active, even after a renewal)"),
              std::string::npos)
        << log.lines();
    // After that, a refusal stands.
    sender_.sent.clear();
    data_answers_ = {not_active};
    EXPECT_EQ(fetched(), "HTTP 401");
    EXPECT_EQ(kinds(), std::vector<std::string>{"data Bearer by-password"});
}

}  // namespace
}  // namespace kestrix::service
