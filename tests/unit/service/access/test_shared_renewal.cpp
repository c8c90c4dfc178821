// Renewing a saved sign-in that other runs may be renewing too: which saved
// tokens are taken up instead of spending the run's own refresh token, when a
// renewal is still sent, and when a saved sign-in is dropped.

#include <gtest/gtest.h>

#include <chrono>
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "../../fakes.hpp"
#include "../../temp_folder.hpp"
#include "service/access/shared_renewal.hpp"
#include "service/saved/saved_sign_in.hpp"

namespace kestrix::service {
namespace {

using fakes::answer_of;
using fakes::FakeSender;
using fakes::SentRequest;
using std::chrono::hours;
using std::chrono::minutes;
using std::chrono::system_clock;

const std::string USER = "ann@example.com";
const std::string TOKEN_URL = "https://diauth.test/di-oauth2-service/oauth/token";

Settings settings_with(std::map<std::string, std::string> variables) {
    variables.try_emplace("KESTRIX_BASE_URL", "https://connect.test");
    variables.try_emplace("KESTRIX_SSO_URL", "https://sso.test");
    variables.try_emplace("KESTRIX_DIAUTH_URL", "https://diauth.test");
    return settings_from([variables](const std::string& name) -> std::optional<std::string> {
        const auto found = variables.find(name);
        if (found == variables.end()) return std::nullopt;
        return found->second;
    });
}

SignInTokens tokens(const std::string& name, system_clock::duration access_left) {
    const auto now = system_clock::now();
    return {"CLIENT", name + "-access", now + access_left, name + "-refresh", now + hours(24 * 90)};
}

// The token service's answer to a renewal.
std::string renewed_body(const std::string& name) {
    return R"({"access_token": ")" + name + R"(-access", "refresh_token": ")" + name +
           R"(-refresh", "expires_in": 3600, "refresh_token_expires_in": 7776000})";
}

class SharedRenewal : public testing::Test {
protected:
    // What another run saved, for the hosts of `settings`.
    void saved_by_another_run(const SignInTokens& saved, const Settings& settings,
                              const std::string& user_name = USER) const {
        state_.write(saved_sign_in_name(settings_.domain, USER),
                     saved_sign_in_text(saved_sign_in_of(settings, user_name, saved)));
    }

    std::string held_refresh_token() const {
        const auto held = client_.tokens();
        return held ? held->refresh_token : "";
    }

    const testing_support::TempFolder temp_{"shared-renewal"};
    const StateFolder state_{(temp_.path() / "state").string()};
    const Settings settings_ = settings_with({});
    FakeSender sender_;
    SignInClient client_{settings_, [] { return std::string("000000"); }, sender_.sender()};
};

// Another run's tokens go only where that run's settings sent them: a saved
// sign-in of other hosts (or another user) is never taken up.
TEST_F(SharedRenewal, NewerSavedTokensAreThoseOfTheSameHostsAndUserOnly) {
    struct Case {
        std::string name;
        std::map<std::string, std::string> their_settings;
        std::string their_user = USER;
        std::string their_refresh = "theirs-refresh";
        std::optional<std::string> taken_up;  // the refresh token given, or none
    };
    const std::vector<Case> cases = {
        {"renewed by another run", {}, USER, "theirs-refresh", "theirs-refresh"},
        {"the run's own", {}, USER, "mine-refresh", std::nullopt},
        {"another data host",
         {{"KESTRIX_BASE_URL", "https://elsewhere.test"}},
         USER,
         "theirs-refresh",
         std::nullopt},
        {"another sign-in host",
         {{"KESTRIX_SSO_URL", "https://elsewhere.test"}},
         USER,
         "theirs-refresh",
         std::nullopt},
        {"another token host",
         {{"KESTRIX_DIAUTH_URL", "https://elsewhere.test"}},
         USER,
         "theirs-refresh",
         std::nullopt},
        {"another user's document", {}, "bob@example.com", "theirs-refresh", std::nullopt},
    };
    for (const auto& c : cases) {
        SignInTokens theirs = tokens("theirs", hours(1));
        theirs.refresh_token = c.their_refresh;
        saved_by_another_run(theirs, settings_with(c.their_settings), c.their_user);
        const auto newer = newer_saved_tokens(state_, settings_, USER, tokens("mine", hours(1)));
        EXPECT_EQ(newer ? std::optional(newer->refresh_token) : std::nullopt, c.taken_up) << c.name;
    }
    state_.remove(saved_sign_in_name(settings_.domain, USER));
    EXPECT_FALSE(newer_saved_tokens(state_, settings_, USER, tokens("mine", hours(1))));
    saved_by_another_run(tokens("theirs", hours(1)), settings_);
    EXPECT_TRUE(newer_saved_tokens(state_, settings_, USER, std::nullopt));  // none held yet
}

TEST_F(SharedRenewal, ARenewalTakesUpWhatAnotherRunSavedOrSendsTheRunsOwnRefreshToken) {
    struct Case {
        std::string name;
        RenewalCause cause;
        system_clock::duration my_access_left;
        std::optional<std::map<std::string, std::string>> their_settings;  // none: nothing saved
        system_clock::duration their_access_left;
        std::vector<std::string> refresh_tokens_sent;
        std::string held_after;
    };
    const auto an_hour = hours(1);
    const auto nearly_over = minutes(5);
    const std::map<std::string, std::string> same = {};
    const std::map<std::string, std::string> other_hosts = {{"KESTRIX_BASE_URL", "https://elsewhere.test"}};
    const std::vector<Case> cases = {
        {"rejected, saved by another run",
         RenewalCause::rejected,
         an_hour,
         same,
         an_hour,
         {},
         "theirs-refresh"},
        {"rejected, saved for other hosts",
         RenewalCause::rejected,
         an_hour,
         other_hosts,
         an_hour,
         {"mine-refresh"},
         "new-refresh"},
        {"rejected, nothing saved",
         RenewalCause::rejected,
         an_hour,
         std::nullopt,
         an_hour,
         {"mine-refresh"},
         "new-refresh"},
        {"due, nothing newer",
         RenewalCause::due,
         nearly_over,
         std::nullopt,
         an_hour,
         {"mine-refresh"},
         "new-refresh"},
        {"due, renewed by another run", RenewalCause::due, nearly_over, same, an_hour, {}, "theirs-refresh"},
        {"due, and theirs is due too",
         RenewalCause::due,
         nearly_over,
         same,
         nearly_over,
         {"theirs-refresh"},
         "new-refresh"},
        {"due, saved for other hosts",
         RenewalCause::due,
         nearly_over,
         other_hosts,
         an_hour,
         {"mine-refresh"},
         "new-refresh"},
    };
    for (const auto& c : cases) {
        state_.remove(saved_sign_in_name(settings_.domain, USER));
        if (c.their_settings)
            saved_by_another_run(tokens("theirs", c.their_access_left), settings_with(*c.their_settings));
        client_.resume(tokens("mine", c.my_access_left));
        sender_.sent.clear();
        sender_.answer = [](const SentRequest&) { return answer_of(200, renewed_body("new")); };
        std::vector<SignInTokens> renewed;
        client_.when_renewed([&](const SignInTokens& t) { renewed.push_back(t); });

        renew_saved_sign_in_locked(client_, state_, settings_, USER, c.cause);

        std::vector<std::string> sent;
        for (const auto& request : sender_.sent) {
            EXPECT_EQ(request.url, TOKEN_URL) << c.name;
            const std::string body = request.body.value_or("");
            const auto at = body.find("refresh_token=");
            sent.push_back(at == std::string::npos ? body
                                                   : body.substr(at + 14, body.find('&', at) - at - 14));
        }
        EXPECT_EQ(sent, c.refresh_tokens_sent) << c.name;
        EXPECT_EQ(held_refresh_token(), c.held_after) << c.name;
        EXPECT_EQ(renewed.size(), c.refresh_tokens_sent.size()) << c.name;  // each renewal is handed on
    }
}

TEST_F(SharedRenewal, ARefusedRenewalPassesOnUnlessAnotherRunRenewedMeanwhile) {
    struct Case {
        std::string name;
        std::optional<std::map<std::string, std::string>> saved_meanwhile;
        bool ended;
    };
    const std::vector<Case> cases = {
        {"nothing saved meanwhile", std::nullopt, true},
        {"renewed by another run meanwhile", std::map<std::string, std::string>{}, false},
        {"saved for other hosts meanwhile",
         std::map<std::string, std::string>{{"KESTRIX_DIAUTH_URL", "https://elsewhere.test"}}, true},
    };
    for (const auto& c : cases) {
        state_.remove(saved_sign_in_name(settings_.domain, USER));
        client_.resume(tokens("mine", minutes(5)));
        sender_.answer = [&](const SentRequest&) {
            if (c.saved_meanwhile)
                saved_by_another_run(tokens("theirs", hours(1)), settings_with(*c.saved_meanwhile));
            return answer_of(400, R"({"error": "invalid_grant"})");
        };
        if (c.ended) {
            EXPECT_THROW(renew_saved_sign_in_locked(client_, state_, settings_, USER, RenewalCause::due),
                         SignInEnded)
                << c.name;
            EXPECT_EQ(held_refresh_token(), "mine-refresh") << c.name;
        } else {
            renew_saved_sign_in_locked(client_, state_, settings_, USER, RenewalCause::due);
            EXPECT_EQ(held_refresh_token(), "theirs-refresh") << c.name;
        }
    }
}

TEST_F(SharedRenewal, ADeadSignInIsDroppedUnlessAnotherRunSavedANewerOne) {
    struct Case {
        std::string name;
        std::optional<std::string> saved_refresh;  // none: nothing saved
        std::string dead;
        bool removed;
    };
    const std::vector<Case> cases = {
        {"the dead one", "mine-refresh", "mine-refresh", true},
        {"a newer one", "theirs-refresh", "mine-refresh", false},
        {"any, when none is named", "theirs-refresh", "", true},
        {"nothing saved", std::nullopt, "mine-refresh", false},
    };
    for (const auto& c : cases) {
        state_.remove(saved_sign_in_name(settings_.domain, USER));
        if (c.saved_refresh) {
            SignInTokens saved = tokens("saved", hours(1));
            saved.refresh_token = *c.saved_refresh;
            saved_by_another_run(saved, settings_);
        }
        EXPECT_EQ(drop_saved_sign_in_locked(state_, settings_, USER, c.dead), c.removed) << c.name;
        const bool kept = state_.read(saved_sign_in_name(settings_.domain, USER)).has_value();
        EXPECT_EQ(kept, c.saved_refresh.has_value() && !c.removed) << c.name;
    }
}

}  // namespace
}  // namespace kestrix::service
