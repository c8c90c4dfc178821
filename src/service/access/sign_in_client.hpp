#pragma once
// The sign-in to the service and the OAuth 2.0 token that every data request
// carries. It has its own HTTPS handle and cookie store; it shares nothing
// with the data requests. The password, the ticket, the tokens and the cookies
// never leave it: its failure texts say what happened, never the secrets.

#include <chrono>
#include <functional>
#include <optional>
#include <string>
#include <utility>

#include "service/http/curl_handle.hpp"
#include "service/http/settings.hpp"
#include "service/http/transport.hpp"
#include "service/saved/sign_in_tokens.hpp"

namespace kestrix::service {

// A failed sign-in or token renewal; the text says what happened in plain words.
class AuthenticationError : public Failure {
public:
    using Failure::Failure;
    const char* kind() const noexcept override { return "AuthenticationError"; }

    // What the person can do about it, whole lines; empty when the message
    // says enough. Told before the run's last line, which stays short.
    const std::string& advice() const noexcept { return advice_; }
    void set_advice(std::string advice) { advice_ = std::move(advice); }

    // True when the service turned down the user name, the password or the
    // second-factor code: only then is it worth asking the person to check them.
    bool credentials_refused() const noexcept { return credentials_refused_; }
    void set_credentials_refused() noexcept { credentials_refused_ = true; }

private:
    std::string advice_;
    bool credentials_refused_ = false;
};

// A sign-in answered 429: the service asks this account, or the firewall asks
// this network address, to stay away for a while.
class SignInRateLimited : public AuthenticationError {
public:
    SignInRateLimited(const std::string& message, std::string retry_after, bool network_wide)
        : AuthenticationError(message), retry_after_(std::move(retry_after)), network_wide_(network_wide) {}
    // The answer's Retry-After value, empty when it had none.
    const std::string& retry_after() const noexcept { return retry_after_; }
    // True when the firewall blocks the network address, whatever the account.
    bool network_wide() const noexcept { return network_wide_; }

private:
    std::string retry_after_;
    bool network_wide_;
};

// A renewal that the token service turned down for good (400 invalid_grant
// or 401): the refresh token is spent, expired or revoked, so only a new
// sign-in helps.
class SignInEnded : public AuthenticationError {
public:
    using AuthenticationError::AuthenticationError;
};

// Sends one request on a handle (a POST when `post_body` is given) and gives
// its answer. None: perform (http/transport.hpp); tests answer from a table.
using SendRequest = std::function<Answer(CurlHandle& handle, const std::string& url,
                                         const HeaderList& headers, const std::string* post_body)>;

class SignInClient {
public:
    using Clock = std::chrono::steady_clock;
    // Asks the user for the second factor's code.
    using CodePrompt = std::function<std::string()>;

    SignInClient(const Settings& settings, CodePrompt ask_code, SendRequest send = {});

    // Signs in with the user name and password (asking for a second factor
    // when the service wants one) and exchanges the ticket for a token.
    // Raises AuthenticationError; Ctrl-C passes on.
    void sign_in(const std::string& username, const std::string& password);

    // Exchanges a ticket that the person fetched in a web browser, bound to
    // `service_url`, for a token: once, with the first client id only, since
    // a failed exchange may spend the ticket. Raises AuthenticationError
    // (saying that a ticket lives about a minute and works once) when the
    // service does not accept it; Ctrl-C passes on.
    void sign_in_with_ticket(const std::string& ticket, const std::string& service_url);

    // "Bearer <access token>", renewed first when less than 15 minutes of it
    // are left. Raises AuthenticationError when not signed in or when the
    // renewal fails.
    std::string token_text();

    // Takes up the tokens of an earlier sign-in, without any request; the
    // next token_text() renews them when they are near their end.
    void resume(const SignInTokens& tokens);

    // The tokens of the current sign-in, or nothing before one.
    std::optional<SignInTokens> tokens() const;

    // Called with the new tokens after every renewal, before the new access
    // token is used: the old refresh token is spent by then.
    using Renewed = std::function<void(const SignInTokens&)>;
    void when_renewed(Renewed renewed) { renewed_ = std::move(renewed); }

    // True when less than 15 minutes of the access token are left.
    bool renewal_due() const;

    // Renews the tokens with the refresh token now. Raises SignInEnded when
    // the token service turns the refresh token down for good, and
    // AuthenticationError for any other failure.
    void renew();

    // Called instead of renew() by token_text() when a renewal is due, so
    // that a renewal shared with other runs can be done under their common
    // lock; it is expected to renew when still due. Nothing: renew() alone.
    using DueRenewal = std::function<void()>;
    void when_due(DueRenewal due) { due_ = std::move(due); }

private:
    Answer send(const std::string& url, const HeaderList& headers, const std::string* post_body = nullptr);
    std::string sign_in_ticket(const std::string& username, const std::string& password);
    void exchange_ticket(const std::string& ticket);
    // POSTs a form to the token service, authenticated as the client id.
    Answer token_request(const std::string& client_id, const std::string& form_body);
    // The token request that exchanges a ticket issued for `service_url`.
    Answer ticket_request(const std::string& client_id, const std::string& ticket,
                          const std::string& service_url);
    void take_token(const std::string& answer_body);

    const Settings& settings_;
    CodePrompt ask_code_;
    SendRequest send_;
    CurlHandle handle_;
    std::string access_token_;
    std::string refresh_token_;
    std::string client_id_;
    Clock::time_point expires_at_{};
    SignInTokens::Time access_ends_{};
    SignInTokens::Time refresh_ends_{};
    Renewed renewed_;
    DueRenewal due_;
};

}  // namespace kestrix::service
