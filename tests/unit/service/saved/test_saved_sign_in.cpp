/*
 * Turns a saved sign-in into JSON text and back, and checks when such a text, or its use with
 * other settings, is refused. read_saved_sign_in gives a variant that holds either the sign-in or
 * the reason it cannot be used. settings_mismatch gives an empty string when the settings fit,
 * else the reason. These tests start from the one sign-in that example() builds from
 * test_settings(), so a case changes a single thing and the reason can be pinned to it.
 */
#include <gtest/gtest.h>

#include <string>
#include <variant>
#include <vector>

#include "service/saved/saved_sign_in.hpp"
#include "service/saved/wall_clock.hpp"
#include "util/json.hpp"

namespace kestrix::service {
namespace {

Settings test_settings() {
    Settings s;
    s.domain = "garmin.com";
    s.base_url = "https://connect.garmin.com";
    s.sso_url = "https://sso.garmin.com";
    s.diauth_url = "https://diauth.garmin.com";
    return s;
}

// The results of from_utc_text are dereferenced unchecked, so the times written here must be
// valid.
SavedSignIn example() {
    SignInTokens tokens{"CLIENT", "access.jwt.x", *from_utc_text("2026-12-16T07:00:00Z"), "refresh-1",
                        *from_utc_text("2027-01-15T06:00:00Z")};
    return saved_sign_in_of(test_settings(), "ann@example.com", tokens);
}

TEST(SavedSignIn, ReadsBackWhatItWrote) {
    const SavedSignIn original = example();
    const auto read = read_saved_sign_in(saved_sign_in_text(original));
    // The message is evaluated only if the assertion fails. That matters because std::get for the
    // string would throw while the variant holds a sign-in.
    ASSERT_TRUE(std::holds_alternative<SavedSignIn>(read)) << std::get<std::string>(read);
    const auto& saved = std::get<SavedSignIn>(read);
    EXPECT_EQ(saved.user_name, "ann@example.com");
    EXPECT_EQ(saved.domain, "garmin.com");
    EXPECT_EQ(saved.base_url, "https://connect.garmin.com");
    EXPECT_EQ(saved.sso_url, "https://sso.garmin.com");
    EXPECT_EQ(saved.diauth_url, "https://diauth.garmin.com");
    EXPECT_EQ(saved.tokens.client_id, "CLIENT");
    EXPECT_EQ(saved.tokens.access_token, "access.jwt.x");
    EXPECT_EQ(saved.tokens.refresh_token, "refresh-1");
    EXPECT_EQ(saved.tokens.access_ends, original.tokens.access_ends);
    EXPECT_EQ(saved.tokens.refresh_ends, original.tokens.refresh_ends);
    EXPECT_EQ(settings_mismatch(saved, test_settings()), "");
}

TEST(SavedSignIn, TheDocumentSaysWhatItIsAndHoldsTheEndsAsUtcTimes) {
    const Json document = Json::parse(saved_sign_in_text(example()));
    EXPECT_EQ(document["version"], 1);
    EXPECT_EQ(document["access_token_ends"], "2026-12-16T07:00:00Z");
    EXPECT_EQ(document["refresh_token_ends"], "2027-01-15T06:00:00Z");
    EXPECT_EQ(document["hosts"]["diauth_url"], "https://diauth.garmin.com");
}

TEST(SavedSignIn, AnUnknownRefreshEndIsLeftEmptyAndReadBack) {
    SavedSignIn saved = example();
    // The default time point stands for an end that is not known. It must come back as the same
    // value and not make the document unusable.
    saved.tokens.refresh_ends = {};
    const auto read = read_saved_sign_in(saved_sign_in_text(saved));
    ASSERT_TRUE(std::holds_alternative<SavedSignIn>(read));
    EXPECT_EQ(std::get<SavedSignIn>(read).tokens.refresh_ends, SignInTokens::Time{});
}

TEST(SavedSignIn, UnusableDocumentsSayWhy) {
    const Json good = Json::parse(saved_sign_in_text(example()));
    struct Case {
        std::string text;
        std::string why;
    };
    // Works on a copy, so that good stays whole for the cases after it.
    const auto without = [&](const char* name) {
        Json changed = good;
        changed.erase(name);
        return changed.dump();
    };
    const auto with = [&](const char* name, const Json& value) {
        Json changed = good;
        changed[name] = value;
        return changed.dump();
    };
    const std::string text = good.dump();
    // Valid JSON is not enough: the array [1] is refused like a text cut in half. The version must
    // be the number 1, so the string "1" counts as another version. A member that is empty or of
    // the wrong type is reported as lacking, just like one that is absent. 30 February has the
    // right form but is no day, so that end is refused too, though an empty refresh end is
    // accepted.
    const std::vector<Case> cases = {
        {"", "it is no JSON document"},
        {text.substr(0, text.size() / 2), "it is no JSON document"},
        {"[1]", "it is no JSON document"},
        {with("version", 2), "it is of another version"},
        {with("version", "1"), "it is of another version"},
        {without("version"), "it is of another version"},
        {without("hosts"), "it lacks the hosts"},
        {without("user_name"), "it lacks the user_name"},
        {with("refresh_token", ""), "it lacks the refresh_token"},
        {with("client_id", 7), "it lacks the client_id"},
        {without("access_token"), "it lacks the access_token"},
        {with("access_token_ends", "tomorrow"), "it lacks the access token's end"},
        {with("refresh_token_ends", "2027-02-30T00:00:00Z"), "its refresh token's end is no time"},
    };
    for (const auto& c : cases) {
        const auto read = read_saved_sign_in(c.text);
        ASSERT_TRUE(std::holds_alternative<std::string>(read)) << c.text;
        EXPECT_EQ(std::get<std::string>(read), c.why) << c.text;
    }
}

TEST(SavedSignIn, IsNeverSentToAnotherDomainOrHost) {
    struct Case {
        // A pointer to a member lets one loop change a different setting in each case.
        std::string Settings::*field;
        std::string value;
        std::string why;
    };
    const std::vector<Case> cases = {
        {&Settings::domain, "garmin.cn", "it belongs to the domain garmin.com"},
        {&Settings::base_url, "https://127.0.0.1:9",
         "it belongs to the data host https://connect.garmin.com"},
        {&Settings::diauth_url, "https://127.0.0.1:9",
         "it belongs to the token host https://diauth.garmin.com"},
        {&Settings::sso_url, "https://127.0.0.1:9", "it belongs to the sign-in host https://sso.garmin.com"},
    };
    for (const auto& c : cases) {
        Settings other = test_settings();
        other.*c.field = c.value;
        // The reason names the domain or host the sign-in was saved for, not the new value that
        // was tried.
        EXPECT_EQ(settings_mismatch(example(), other), c.why) << c.value;
    }
}

TEST(SavedSignInName, OnePerAccountAndDomain) {
    EXPECT_EQ(saved_sign_in_name("garmin.com", "ann@example.com"), "sign-in_garmin.com_ann@example.com.json");
    // The underscore at the end closes the domain, so a longer domain that merely begins with the
    // same letters does not match. Without a domain the prefix fits the sign-ins of every domain.
    EXPECT_EQ(saved_sign_in_prefix("garmin.com"), "sign-in_garmin.com_");
    EXPECT_EQ(saved_sign_in_prefix(""), "sign-in_");
    EXPECT_TRUE(saved_sign_in_name("garmin.com", "x").starts_with(saved_sign_in_prefix("garmin.com")));
    EXPECT_FALSE(saved_sign_in_name("garmin.cn", "x").starts_with(saved_sign_in_prefix("garmin.com")));
}

}  // namespace
}  // namespace kestrix::service
