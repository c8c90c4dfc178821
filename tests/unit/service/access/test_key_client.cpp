/*
 * Checks how a personal API key is found, exchanged for a bearer token and kept out of any text
 * shown. No test touches the network, the real clock or the process environment: FakeKeyService
 * stands in for the first two through KeyIo, and from() makes a lookup out of a map. The client
 * tests move the fake clock and count the recorded addresses, because the token text alone cannot
 * show whether an exchange took place. The remaining tests call the helper functions directly with
 * fixed input.
 */
#include <gtest/gtest.h>

#include <functional>
#include <map>
#include <utility>
#include <vector>

#include "service/access/key_client.hpp"
#include "service/access/key_way_in.hpp"
#include "service/http/errors.hpp"
#include "service/http/request.hpp"
#include "util/errors.hpp"

namespace kestrix::service {
namespace {

// header.claims.signature with the claims base64url-encoded, without padding.
std::string jwt_with_claims(const std::string& encoded_claims) {
    // Only the middle part varies, as the end of the token is read from there.
    return "eyJhbGciOiJSUzI1NiJ9." + encoded_claims + ".c2lnbmF0dXJl";
}

TEST(TokenOfAnswer, DropsWhiteSpaceAndSurroundingQuotes) {
    EXPECT_EQ(token_of_answer("a.b.c"), "a.b.c");
    EXPECT_EQ(token_of_answer("  a.b.c\r\n"), "a.b.c");
    EXPECT_EQ(token_of_answer("\"a.b.c\"\n"), "a.b.c");
    // A lone quote is no surrounding pair and stays. In the case before it the line end has to go
    // first, or the closing quote would not be the last character.
    EXPECT_EQ(token_of_answer("\""), "\"");
    EXPECT_EQ(token_of_answer(" \n"), "");
}

// An empty end stands for a token that names none, whether it lacks the claim or cannot be read at
// all.
struct EndCase {
    std::string token;
    std::optional<std::int64_t> end;
};

using detail::token_end;

TEST(TokenEnd, IsTheExpClaimOfTheMiddlePart) {
    const std::vector<EndCase> cases = {
        // {"exp":1781163000}
        {jwt_with_claims("eyJleHAiOjE3ODExNjMwMDB9"), 1781163000},
        // {"sub":"a","iat":1,"exp":2000000000}
        {jwt_with_claims("eyJzdWIiOiJhIiwiaWF0IjoxLCJleHAiOjIwMDAwMDAwMDB9"), 2000000000},
        // {"exp":1781163000.5}, with its padding
        {jwt_with_claims("eyJleHAiOjE3ODExNjMwMDAuNX0="), 1781163000},
        // {"iat":1}: no end
        {jwt_with_claims("eyJpYXQiOjF9"), std::nullopt},
        // {"exp":"soon"}
        {jwt_with_claims("eyJleHAiOiJzb29uIn0"), std::nullopt},
        {jwt_with_claims("not*base64"), std::nullopt},
        {jwt_with_claims("bm8ganNvbg"), std::nullopt},  // "no json"
        {"eyJleHAiOjE3ODExNjMwMDB9", std::nullopt},     // no parts
        {"", std::nullopt},
    };
    // Unreadable tokens have to give an empty end and not throw. A fractional end loses its
    // fraction, and base64 padding is accepted though tokens normally leave it out.
    for (const auto& c : cases) EXPECT_EQ(token_end(c.token), c.end) << c.token;
}

// A key client whose clock the test sets and whose exchanges it answers.
struct FakeKeyService {
    KeyIo::Clock::time_point now = KeyIo::Clock::time_point(std::chrono::seconds(1781163000));
    std::vector<Answer> answers;  // given in turn; the last one again when they run out
    std::vector<std::string> urls;
    std::vector<std::vector<std::string>> headers;

    // Both functions capture this, so the service has to outlive the client that gets them and
    // must not be moved meanwhile. Changes to now and answers take effect at the client's next
    // call.
    KeyIo io() {
        return {[this] { return now; },
                [this](const std::string& url, const std::vector<std::string>& lines) {
                    urls.push_back(url);
                    headers.push_back(lines);
                    // The address was recorded just above, so urls.size() is at least 1. With one
                    // answer, the first and second request both get index 0. With no answers the
                    // index wraps round and at() throws.
                    const std::size_t i = std::min(urls.size(), answers.size()) - 1;
                    return answers.at(i);
                }};
    }
};

Settings key_settings() {
    Settings settings;
    settings.domain = "garmin.com";
    settings.personal_url = "https://personal.example";
    return settings;
}

Answer token_answer(const std::string& token) {
    Answer answer;
    answer.status = 200;
    // The token is sent in quotes, as a JSON string, so the client has to strip them before use.
    answer.body = "\"" + token + "\"";
    return answer;
}

constexpr const char* EXCHANGE_URL =
    "https://personal.example/personalapitoken-service/personal-api/personal-api-key/token";

TEST(KeyClient, ExchangesAtThePersonalHostAndKeepsTheTokenUntilAQuarterHourIsLeft) {
    // {"exp":1781163000}
    const std::string token = jwt_with_claims("eyJleHAiOjE3ODExNjMwMDB9");
    FakeKeyService service;
    service.answers = {token_answer(token)};
    // Starts 40 minutes before the end the token names, which leaves room to step to either side
    // of the quarter hour.
    service.now = KeyIo::Clock::time_point(std::chrono::seconds(1781163000)) - std::chrono::minutes(40);
    const Settings settings = key_settings();
    KeyClient client(settings, "k3y", service.io());

    // Asking for the text makes the first exchange by itself; no call of exchange() is needed
    // before it.
    EXPECT_EQ(client.token_text(), "Bearer " + token);
    ASSERT_EQ(service.urls, std::vector<std::string>{EXCHANGE_URL});
    EXPECT_EQ(service.headers.at(0),
              (std::vector<std::string>{"Authorization: ApiKey k3y", "Accept: */*", "Content-Type:"}));
    service.now += std::chrono::minutes(24);  // 16 minutes left
    EXPECT_EQ(client.token_text(), "Bearer " + token);
    EXPECT_EQ(service.urls.size(), 1U);
    service.now += std::chrono::minutes(2);  // 14 minutes left
    EXPECT_EQ(client.token_text(), "Bearer " + token);
    // The fake answers with the same token again, so the second address is the sole sign of the
    // renewal.
    EXPECT_EQ(service.urls.size(), 2U);
}

TEST(KeyClient, ATokenThatNamesNoEndIsExchangedAgainAfterAQuarterHour) {
    FakeKeyService service;
    service.answers = {token_answer("opaque-token")};
    const Settings settings = key_settings();
    KeyClient client(settings, "k3y", service.io());
    // Starts the quarter hour at the fake clock's present time. The steps below reach 14 and then
    // 16 minutes, one on each side of the limit.
    client.exchange();
    service.now += std::chrono::minutes(14);
    EXPECT_EQ(client.token_text(), "Bearer opaque-token");
    EXPECT_EQ(service.urls.size(), 1U);
    service.now += std::chrono::minutes(2);
    EXPECT_EQ(client.token_text(), "Bearer opaque-token");
    EXPECT_EQ(service.urls.size(), 2U);
}

TEST(KeyClient, OnlyAClientErrorOtherThanARateLimitRefusesTheKey) {
    struct Case {
        long status;
        std::string body;
        bool key_refused;
        bool http_error;
    };
    // Three groups: client errors refuse the key, 429 and 503 come out as HttpError with their
    // status, and a 500 or an answer without a token is a plain AuthenticationError. Telling a
    // user that the key is bad because of a passing limit would send them off to make a new one
    // for nothing.
    const std::vector<Case> cases = {
        {400, "", true, false},  {401, "", true, false},     {403, "", true, false},
        {404, "", true, false},  {429, "", false, true},     {503, "", false, true},
        {500, "", false, false}, {200, " \n", false, false}, {204, "", false, false},
    };
    const Settings settings = key_settings();
    for (const auto& c : cases) {
        FakeKeyService service;
        Answer answer;
        answer.status = c.status;
        answer.body = c.body;
        service.answers = {answer};
        KeyClient client(settings, "k3y", service.io());
        // Each handler checks the flags of its case, so an exception of the wrong kind fails the
        // test just as a missing one does.
        try {
            client.exchange();
            ADD_FAILURE() << c.status << " was taken for a token";
        } catch (const KeyNotAccepted& refused) {
            EXPECT_TRUE(c.key_refused) << c.status;
            EXPECT_NE(std::string(refused.what()).find(key_page("garmin.com")), std::string::npos);
            // The message has to name the page where keys are made, but must not repeat the key,
            // since such texts end up in logs.
            EXPECT_EQ(std::string(refused.what()).find("k3y"), std::string::npos);
        } catch (const HttpError& error) {
            EXPECT_TRUE(c.http_error) << c.status;
            EXPECT_EQ(error.status(), c.status);
        } catch (const AuthenticationError& failed) {
            EXPECT_FALSE(c.key_refused || c.http_error) << c.status;
        }
    }
}

TEST(TokenTrustedUntil, ItsEndElseHalfAnHourAtMost) {
    const KeyClient::Clock::time_point now(std::chrono::seconds(1781160000));
    // The named end is 3000 seconds, or 50 minutes, ahead and comes back unshortened: the half
    // hour applies to tokens that name no end.
    EXPECT_EQ(token_trusted_until(jwt_with_claims("eyJleHAiOjE3ODExNjMwMDB9"), now),
              KeyClient::Clock::time_point(std::chrono::seconds(1781163000)));
    for (const std::string& endless : {jwt_with_claims("eyJpYXQiOjF9"), std::string("opaque-token")})
        EXPECT_EQ(token_trusted_until(endless, now), now + std::chrono::minutes(30)) << endless;
}

TEST(KeyPage, FollowsTheDomain) {
    EXPECT_EQ(key_page("garmin.com"), "https://connect.garmin.com/app/settings/personalApiToken");
    EXPECT_EQ(key_page("garmin.cn"), "https://connect.garmin.cn/app/settings/personalApiToken");
}

TEST(HeadersText, RedactsTheKeyAndTheToken) {
    // The name is matched whatever its case and printed as it was spelled. The scheme word goes
    // with the value.
    EXPECT_EQ(headers_text({{"Authorization", "ApiKey k3y"}, {"authorization", "Bearer t0k"}}),
              "Authorization: <redacted>\nauthorization: <redacted>\n\n");
}

Lookup from(std::map<std::string, std::string> variables) {
    // Captures the map by value, because the returned function is used after the parameter is
    // gone. A variable set to empty text is found, unlike one that is not set.
    return [variables](const std::string& name) -> std::optional<std::string> {
        const auto found = variables.find(name);
        if (found == variables.end()) return std::nullopt;
        return found->second;
    };
}

TEST(ApiKeyOf, TheEnvironmentComesFirstThenTheSwitchAsks) {
    Args plain;
    Args asking;
    asking.api_key = true;
    int asked = 0;
    const auto ask = [&] {
        ++asked;
        return std::string("  typed-key\n");
    };
    EXPECT_EQ(api_key_of(plain, from({}), ask), std::nullopt);
    // A blank variable counts as not set, and without the switch nobody is asked.
    EXPECT_EQ(api_key_of(plain, from({{"KESTRIX_API_KEY", "  "}}), ask), std::nullopt);
    EXPECT_EQ(api_key_of(plain, from({{"KESTRIX_API_KEY", " env-key\n"}}), ask), "env-key");
    EXPECT_EQ(api_key_of(asking, from({{"KESTRIX_API_KEY", "env-key"}}), ask), "env-key");
    // The variable wins even when the switch is given, so a run with the variable set does not
    // stop for input.
    EXPECT_EQ(asked, 0);
    EXPECT_EQ(api_key_of(asking, from({}), ask), "typed-key");
    EXPECT_EQ(asked, 1);
    // Here the user asked to give a key, so a blank one is an error and not the same as having
    // none.
    EXPECT_THROW(api_key_of(asking, from({}), [] { return std::string(" "); }), ValueError);
}

TEST(ApiKeyOf, AKeyThatIsNotUtf8IsRefusedWithoutQuotingIt) {
    Args asking;
    asking.api_key = true;
    // Byte 0xFF occurs nowhere in UTF-8, and 0xC3 starts a two-byte character that is cut off
    // here. The readable start lets the test notice a message that quotes the key.
    const std::string bad = "kx-\xffs\xc3";
    // The same bad key comes once from the variable and once from the prompt, as both ways need
    // the check.
    for (const auto& [lookup, ask] : std::vector<std::pair<Lookup, std::function<std::string()>>>{
             {from({{"KESTRIX_API_KEY", bad}}), [] { return std::string(); }},
             {from({}), [&] { return bad; }}}) {
        try {
            api_key_of(asking, lookup, ask);
            ADD_FAILURE() << "accepted";
        } catch (const ValueError& refused) {
            const std::string text = refused.what();
            EXPECT_NE(text.find("not UTF-8"), std::string::npos);
            EXPECT_EQ(text.find("kx-"), std::string::npos);
            // An escaped form such as 0xff would give away part of the key too.
            EXPECT_EQ(text.find("0x"), std::string::npos);
            EXPECT_EQ(text.find('\xff'), std::string::npos);
        }
    }
}

TEST(WantsApiKey, TheVariableOrTheSwitch) {
    Args plain;
    Args asking;
    asking.api_key = true;
    EXPECT_FALSE(wants_api_key(plain, from({{"KESTRIX_API_KEY", ""}})));
    EXPECT_TRUE(wants_api_key(plain, from({{"KESTRIX_API_KEY", "k"}})));
    // The switch is enough by itself; this question is settled before any key has been typed.
    EXPECT_TRUE(wants_api_key(asking, from({})));
}

}  // namespace
}  // namespace kestrix::service
