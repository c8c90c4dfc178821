#pragma once
// The run's one connection to the service: the HTTPS handle with its cookie
// store (OPENER, COOKIE_JAR) and the authentication client holding the token.
// It exists once per process and is used without being passed around.

#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "service/access/key_client.hpp"
#include "service/access/sign_in_client.hpp"
#include "service/http/curl_handle.hpp"
#include "service/access/route.hpp"
#include "service/http/settings.hpp"

namespace kestrix::service {

class Session {
public:
    explicit Session(const Settings& settings);

    CurlHandle& handle() noexcept { return handle_; }
    const Settings& settings() const noexcept { return settings_; }
    SignInClient& auth() noexcept { return auth_; }
    // Takes the key route: from now on requests carry the key's token and
    // data requests go to the Personal API host. The key is exchanged on
    // the first request, or by exchange_key().
    void use_key(std::string key);
    // Exchanges the key now; see KeyClient::exchange.
    void exchange_key();
    Route route() const noexcept { return key_ ? Route::key : Route::password; }
    // The value of the "authorization" header, read afresh for each request.
    std::string authorization() { return key_ ? key_->token_text() : auth_.token_text(); }

    // Asked when a data request is answered 401 because the token is not
    // active; gives true when it has signed in afresh, so that the request is
    // worth sending once more. Without one, the answer stands.
    using TokenRejected = std::function<bool()>;
    void when_token_rejected(TokenRejected handler) { token_rejected_ = std::move(handler); }
    bool token_rejected() { return token_rejected_ && token_rejected_(); }

private:
    const Settings& settings_;
    CurlHandle handle_;
    SignInClient auth_;
    TokenRejected token_rejected_;
    std::optional<KeyClient> key_;
};

// The process's session, made on first use with the environment's settings.
Session& data_session();

}  // namespace kestrix::service
