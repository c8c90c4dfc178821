/*
 * Exchanges the API key for a bearer token and decides when to do so again. A request for the
 * token text starts an exchange if there is no token yet or its end is near; the answer's body is
 * stripped to the bare token, and the end is read from the token's own claims, with a fixed
 * lifetime as the fallback. The network and the clock are reached through the two KeyIo callbacks.
 */
#include "service/access/key_client.hpp"

#include <fmt/format.h>

#include "service/http/errors.hpp"
#include "service/pacing/pacing.hpp"
#include "util/ascii_text.hpp"
#include "util/json_reader.hpp"
#include "util/log.hpp"

namespace kestrix::service {

namespace {

constexpr std::string_view EXCHANGE_PATH = "/personalapitoken-service/personal-api/personal-api-key/token";
constexpr auto EXCHANGE_BEFORE = std::chrono::minutes(15);
// Used when a token names no end of its own: short, so that the next
// exchange comes soon rather than a request with a dead token.
constexpr auto UNKNOWN_LIFETIME = std::chrono::minutes(30);

int base64url_value(char c) {
    if (c >= 'A' && c <= 'Z') return c - 'A';
    if (c >= 'a' && c <= 'z') return c - 'a' + 26;
    if (c >= '0' && c <= '9') return c - '0' + 52;
    // Both alphabets are taken, the URL-safe one with - and _ and the standard one with + and /.
    if (c == '-' || c == '+') return 62;
    if (c == '_' || c == '/') return 63;
    return -1;
}

// The bytes of a base64url text (padding optional); none for any other text.
std::optional<std::string> base64url_decoded(std::string_view text) {
    while (!text.empty() && text.back() == '=') text.remove_suffix(1);
    std::string out;
    unsigned bits = 0;
    int count = 0;
    for (const char c : text) {
        const int value = base64url_value(c);
        if (value < 0) return std::nullopt;
        // For "TQ", T is 19 and Q is 16: after both, bits is 19 * 64 + 16 = 1232 and count is 12,
        // so 1232 >> 4 = 77 gives "M" and 4 bits stay over. Older bits remain in the variable; the
        // 0xFF mask keeps them out of the byte.
        bits = (bits << 6) | static_cast<unsigned>(value);
        count += 6;
        if (count >= 8) {
            count -= 8;
            out.push_back(static_cast<char>((bits >> count) & 0xFF));
        }
    }
    // Bits left over, 6 at most, are dropped without a check.
    return out;
}

}  // namespace

std::string token_of_answer(std::string_view body) {
    body = util::trimmed(body);
    // The size test keeps a lone quote from being taken as both ends. An answer of "" in quotes
    // becomes empty, which exchange reports as no token.
    if (body.size() >= 2 && body.front() == '"' && body.back() == '"') body = body.substr(1, body.size() - 2);
    return std::string(body);
}

std::optional<std::int64_t> detail::token_end(std::string_view token) {
    const auto first = token.find('.');
    if (first == std::string_view::npos) return std::nullopt;
    const auto second = token.find('.', first + 1);
    if (second == std::string_view::npos) return std::nullopt;
    // Takes the text between the first two dots: in a.b.c that is b.
    const auto claims_text = base64url_decoded(token.substr(first + 1, second - first - 1));
    if (!claims_text) return std::nullopt;
    const auto claims = util::read_json(*claims_text);
    if (!claims || !claims->is_object()) return std::nullopt;
    const auto exp = claims->find("exp");
    if (exp == claims->end()) return std::nullopt;
    if (exp->is_number_integer()) return exp->get<std::int64_t>();
    // A fraction is cut off, so 1700000000.9 becomes 1700000000.
    if (exp->is_number_float()) return static_cast<std::int64_t>(exp->get<double>());
    return std::nullopt;
}

KeyClient::Clock::time_point token_trusted_until(std::string_view token, KeyClient::Clock::time_point now) {
    if (const auto end = detail::token_end(token))
        return KeyClient::Clock::time_point(std::chrono::seconds(*end));
    return now + UNKNOWN_LIFETIME;
}

std::string key_page(const std::string& domain) {
    return "https://connect." + domain + "/app/settings/personalApiToken";
}

KeyClient::KeyClient(const Settings& settings, std::string key, KeyIo io)
    : settings_(settings), key_(std::move(key)), io_(std::move(io)) {}

void KeyClient::exchange() {
    const std::vector<std::string> headers = {
        "Authorization: ApiKey " + key_, "Accept: */*",
        "Content-Type:",  // the request has no body to describe
    };
    const Answer answer = io_.send(settings_.personal_url + std::string(EXCHANGE_PATH), headers);
    // A rate limit says nothing about the key: the key is good once it passes.
    if (is_refusal(answer.status)) {
        throw HttpError(answer.status, answer.reason, answer.headers)
            .while_fetching("a token for the API key");
    }
    // The rate-limit test above has to come first: 429 lies in this range too, and a
    // KeyNotAccepted makes sign_in_with_saved_key remove the saved key.
    if (answer.status >= 400 && answer.status <= 499) {
        throw KeyNotAccepted(fmt::format("the API key was not accepted (HTTP {}); make a new one at {}",
                                         answer.status, key_page(settings_.domain)));
    }
    // A body counts only with status 200; with another status that got this far the token stays
    // empty and the exchange fails below.
    const std::string token = answer.status == 200 ? token_of_answer(answer.body) : "";
    if (token.empty()) {
        throw AuthenticationError(
            fmt::format("the service gave no token for the API key (HTTP {})", answer.status));
    }
    // Stored after the last throw, so a failed exchange leaves the earlier token and its end as
    // they were.
    token_ = token;
    if (!detail::token_end(token_))
        log::warning("The token for the API key names no end; the key is exchanged again soon");
    ends_at_ = token_trusted_until(token_, io_.now());
}

std::string KeyClient::token_text() {
    // With exactly 15 minutes left the token is still used; a second later it is exchanged. A
    // token without an end gets 30 minutes, so it serves for the first 15 of them.
    if (token_.empty() || ends_at_ - io_.now() < EXCHANGE_BEFORE) {
        if (!token_.empty()) log::info("The token for the API key ends soon; exchanging the key again");
        exchange();
    }
    return "Bearer " + token_;
}

}  // namespace kestrix::service
