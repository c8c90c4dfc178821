#include "service/access/access.hpp"

#include <chrono>

#include "service/access/route.hpp"
#include "service/access/way_in.hpp"
#include "service/http/request.hpp"
#include "service/http/transport.hpp"
#include "service/pacing/data_pacer.hpp"
#include "util/files.hpp"

namespace kestrix::service {

namespace {

// The API's own answer to a dead token (expired or revoked), as opposed to
// any other refusal.
bool token_not_active(const Answer& answer) {
    return answer.status == 401 &&
           header_value(answer.headers, "WWW-Authenticate").find("invalid_token") != std::string::npos;
}

}  // namespace

Access::Access(const Settings& settings, const PaceRules& rules, PaceIo pace_io, Prompts prompts,
               SendRequest send)
    : settings_(settings),
      prompts_(std::move(prompts)),
      send_(std::move(send)),
      pacer_(rules, std::move(pace_io)),
      sign_in_(
          settings, [this] { return prompts_.line("MFA code: "); }, send_) {
    configure(handle_, settings_);
}

void Access::use_key(std::string key) {
    key_handle_ = std::make_unique<CurlHandle>();
    configure(*key_handle_, settings_);
    KeyIo io{
        [] { return KeyIo::Clock::now(); },
        [this](const std::string& url, const std::vector<std::string>& lines) {
            return send_key_exchange(url, lines);
        },
    };
    key_.emplace(settings_, std::move(key), std::move(io));
}

void Access::exchange_key() {
    // Without an earlier use_key there is no key client, and the call does nothing.
    if (key_) key_->exchange();
}

void Access::took_up(TakenUpSignIn saved) {
    taken_up_ = std::move(saved);
}

std::string Access::authorization() {
    return key_ ? key_->token_text() : sign_in_.token_text();
}

Answer Access::send_key_exchange(const std::string& url, const std::vector<std::string>& header_lines) {
    HeaderList headers;
    for (const auto& line : header_lines) headers.add(line);
    const std::string no_body;
    return pacer_.exchange(url, [&] {
        return send_ ? send_(*key_handle_, url, headers, &no_body)
                     : perform(*key_handle_, url, headers, &no_body);
    });
}

bool Access::renew_rejected() {
    // At most two rejections are acted on in a run, and a success does not reset the count. The
    // first passes first = true, the second false; an answer of "replaced" sets the count to 2 at
    // once, so the next rejection stands.
    if (!taken_up_ || rejections_ >= 2) return false;
    const bool first = ++rejections_ == 1;
    if (answer_rejected_sign_in(*this, *taken_up_, first) == RejectedSignIn::replaced) rejections_ = 2;
    return true;
}

std::string Access::fetch(const std::string& url) {
    const auto send = [&] {
        HeaderList headers;
        add_request_headers(
            headers, route(), settings_, [this] { return authorization(); }, url);
        return send_ ? send_(handle_, url, headers, nullptr) : perform_logged(handle_, url, headers);
    };
    // The headers are made afresh for every try: a long wait may outlive the token.
    Answer answer = pacer_.exchange(url, send);
    if (token_not_active(answer) && renew_rejected()) answer = pacer_.exchange(url, send);
    return answer_body(url, std::move(answer));
}

std::string Access::fetch_text(const std::string& url) {
    std::string body = fetch(url);
    util::require_utf8(body, "the answer from " + url);
    return body;
}

bool Access::ended_by_rate_limit(const std::exception& failure) const {
    return service::ended_by_rate_limit(pacer_, failure);
}

}  // namespace kestrix::service
