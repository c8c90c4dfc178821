#pragma once
// The Personal API key and the bearer token it is exchanged for. The key and
// the token never leave this object: its failure texts give statuses and
// addresses, never the secrets.

#include <chrono>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "service/access/sign_in_client.hpp"
#include "service/http/settings.hpp"
#include "service/http/transport.hpp"

namespace kestrix::service {

// The service refused the key itself (an answer 4xx other than 429): it is
// wrong, deleted or expired, and only a new key helps.
class KeyNotAccepted : public AuthenticationError {
public:
    using AuthenticationError::AuthenticationError;
};

// What the key client needs from the world; tests pass fakes.
struct KeyIo {
    using Clock = std::chrono::system_clock;
    std::function<Clock::time_point()> now;  // the wall clock, against the token's "exp"
    // Sends the exchange: a POST without a body to url with these header
    // lines. The run sends it through its pacer, since the key route's host
    // counts it with the requests for data.
    std::function<Answer(const std::string& url, const std::vector<std::string>& headers)> send;
};

class KeyClient {
public:
    using Clock = KeyIo::Clock;

    KeyClient(const Settings& settings, std::string key, KeyIo io);

    // Exchanges the key for a token at the Personal API host. Raises KeyNotAccepted
    // naming the status and where to make a new key when the service answers
    // 4xx, HttpError for a 429 or 503 that was not waited out, and
    // AuthenticationError for any other answer that brings no token;
    // ConnectionFailure and Ctrl-C pass on.
    void exchange();

    // "Bearer <token>", exchanged again first when less than 15 minutes of it
    // are left (a long export outlives a token).
    std::string token_text();

private:
    const Settings& settings_;
    std::string key_;
    KeyIo io_;
    std::string token_;
    Clock::time_point ends_at_{};
};

// The token in the exchange's answer: white space and surrounding double
// quotes trimmed.
std::string token_of_answer(std::string_view body);

namespace detail {
// The token's "exp" claim (seconds since 1970), read from the JSON of its
// middle, base64url-encoded part; none when the token has no readable one.
std::optional<std::int64_t> token_end(std::string_view token);
}  // namespace detail

// Until when a token exchanged at `now` is trusted: its "exp" claim, or for a
// token that names no end, 30 minutes.
KeyClient::Clock::time_point token_trusted_until(std::string_view token, KeyClient::Clock::time_point now);

// Where a person makes a new key: https://connect.<domain>/app/settings/personalApiToken
std::string key_page(const std::string& domain);

}  // namespace kestrix::service
