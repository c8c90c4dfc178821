#include "service/access/sign_in_client.hpp"

#include <fmt/format.h>

#include "service/access/refusals.hpp"
#include "service/access/ticket.hpp"
#include "service/http/endpoints.hpp"
#include "service/http/transport.hpp"
#include "util/files.hpp"
#include "util/json.hpp"
#include "util/json_reader.hpp"

namespace kestrix::service {

namespace {

constexpr const char* BROWSER_AGENT =
    "Mozilla/5.0 (iPhone; CPU iPhone OS 18_7 like Mac OS X) AppleWebKit/605.1.15 (KHTML, like Gecko) "
    "Mobile/15E148";
constexpr const char* TICKET_GRANT =
    "https://connectapi.garmin.com/di-oauth2-service/oauth/grant/service_ticket";
// A token that lives 3600 seconds thus becomes due once more than 45 minutes have passed.
constexpr auto RENEW_BEFORE = std::chrono::minutes(15);

// Values are percent-encoded but names go in as given, so a name must need no encoding. Fields a
// and b with values 1 and 2 give "a=1&b=2".
std::string form(std::initializer_list<std::pair<std::string, std::string>> fields) {
    std::string body;
    for (const auto& [name, value] : fields)
        body += (body.empty() ? "" : "&") + name + "=" + percent_encoded(value);
    return body;
}

// "(HTTP <status>, Retry-After: <value>)", the Retry-After part only when the
// answer has one.
std::string status_text(const Answer& answer) {
    const std::string retry_after = header_value(answer.headers, "Retry-After");
    return fmt::format("(HTTP {}{})", answer.status,
                       retry_after.empty() ? "" : ", Retry-After: " + retry_after);
}

// The same, naming the 429 that a JSON body reported inside an answer of
// another status.
std::string status_text(const Answer& answer, const SignInRefusal& refusal) {
    if (refusal.kind != RefusalKind::rate_limit || answer.status == 429) return status_text(answer);
    const std::string retry_after =
        refusal.retry_after.empty() ? "" : ", Retry-After: " + refusal.retry_after;
    return fmt::format("(HTTP {} reporting 429{})", answer.status, retry_after);
}

// Taking the error by its own type keeps a SignInRateLimited whole when thrown; through a base
// class parameter it would be sliced, and its catchers would miss it.
template <typename Error>
[[noreturn]] void raise_with_advice(Error error, std::string advice) {
    error.set_advice(std::move(advice));
    throw error;
}

// The service's firewall and rate limit answer with 429 or with a page that
// is no JSON; retrying at once extends the block, so say so, and say what
// the answer was and which other ways in are left.
[[noreturn]] void refused(const Answer& answer, const SignInRefusal& refusal, const Settings& settings) {
    const std::string message = fmt::format(
        "the service refused the sign-in {}; trying again at once makes the block longer, so wait before "
        "the next run",
        status_text(answer, refusal));
    std::string advice = refusal_advice(refusal, settings.sso_url, settings.domain);
    // Rate limits get a type of their own that carries the wait and tells the network address's
    // limit from the account's; other refusals stay plain AuthenticationError.
    if (is_rate_limit(refusal.kind)) {
        raise_with_advice(
            SignInRateLimited(message, refusal.retry_after, refusal.kind == RefusalKind::firewall_rate_limit),
            std::move(advice));
    }
    raise_with_advice(AuthenticationError(message), std::move(advice));
}

// A server error of the sign-in service is its own failure, not a refusal:
// nothing was held against the account, so a later run may simply try again.
[[noreturn]] void service_failed(const Answer& answer) {
    throw AuthenticationError(fmt::format(
        "the sign-in service failed {}; this is no block on the account, so trying again later is fine",
        status_text(answer)));
}

// A type not listed here is shown by name, so a result the service adds later still reaches the
// person.
std::string plain_words(const std::string& type) {
    if (type == "INVALID_USERNAME_PASSWORD") return "the user name or password was not accepted";
    if (type == "CAPTCHA_REQUIRED") {
        return "the service asks for a CAPTCHA; sign in once in a web browser, then try again later";
    }
    if (type == "ACCOUNT_LOCKED") return "the account is locked; unlock it on the service's web site";
    if (type == "MFA_CODE_INVALID") return "the code was not accepted";
    if (type.empty()) return "the sign-in service gave an answer without a result";
    return "the sign-in ended with " + type;
}

// Gives the JSON object of an answer or throws. The order matters: refusals are sorted out first,
// then server errors, and only then is the body read. A 401 that carries a JSON object without
// signs of a refusal is returned like a 200, and the caller judges it by its responseStatus.
Json parsed_or_refused(const Answer& answer, const Settings& settings) {
    const SignInRefusal refusal = refusal_of_answer(answer);
    if (answer.status == 429 || refusal.kind != RefusalKind::none) refused(answer, refusal, settings);
    if (answer.status >= 500) service_failed(answer);
    std::optional<Json> document = util::read_json(answer.body);
    if (!document || !document->is_object()) {
        // Only a 200 gets here: every other status without JSON is a refusal above.
        throw AuthenticationError(
            "the sign-in service sent an answer that could not be read; trying again later is fine");
    }
    return std::move(*document);
}

// Connection troubles of the sign-in are failures of the sign-in.
void reaching_the_service(const std::function<void()>& steps) {
    // Refusals raised inside steps pass through unchanged, with their advice.
    try {
        steps();
    } catch (const ConnectionFailure& failure) {
        throw AuthenticationError(std::string("cannot reach the sign-in service: ") + failure.what() +
                                  "; check the network connection and try again");
    } catch (const ExchangeFailure& failure) {
        throw AuthenticationError(std::string("the sign-in service broke off its answer: ") + failure.what());
    }
}

// A missing or misshapen member gives an empty type, which plain_words() reports as an answer
// without a result.
std::string result_type(const Json& document) {
    const auto status = document.find("responseStatus");
    if (status == document.end() || !status->is_object()) return "";
    const auto type = status->find("type");
    return type != status->end() && type->is_string() ? type->get<std::string>() : "";
}

std::string ticket_of(const Json& document) {
    const auto ticket = document.find("serviceTicketId");
    if (ticket == document.end() || !ticket->is_string() || ticket->get<std::string>().empty()) {
        throw AuthenticationError("the sign-in succeeded but the service gave no ticket");
    }
    return ticket->get<std::string>();
}

// The JSON writer's own failure would quote the offending byte: a secret
// that is not UTF-8 is refused first, in words that quote none of it.
void require_utf8(std::string_view text, std::string_view what) {
    if (util::is_valid_utf8(text)) return;
    throw AuthenticationError(fmt::format(
        "the {} is not UTF-8 text, so it cannot be sent; type it again with the terminal set to UTF-8",
        what));
}

// A renewal answered 401, or 400 with the error invalid_grant: the refresh
// token will never work again.
bool refresh_token_dead(const Answer& answer) {
    if (answer.status == 401) return true;
    // Other statuses may be passing troubles: a 500, or a 400 with another error, gives false, and
    // renew() then raises a plain AuthenticationError instead of SignInEnded.
    if (answer.status != 400) return false;
    const std::optional<Json> document = util::read_json(answer.body);
    if (!document || !document->is_object()) return false;
    const auto error = document->find("error");
    return error != document->end() && error->is_string() && error->get<std::string>() == "invalid_grant";
}

}  // namespace

SignInClient::SignInClient(const Settings& settings, CodePrompt ask_code, SendRequest send)
    : settings_(settings), ask_code_(std::move(ask_code)), send_(std::move(send)) {
    configure(handle_, settings_);
}

Answer SignInClient::send(const std::string& url, const HeaderList& headers, const std::string* post_body) {
    return send_ ? send_(handle_, url, headers, post_body) : perform(handle_, url, headers, post_body);
}

void SignInClient::sign_in(const std::string& username, const std::string& password) {
    // Both checks run before the first request, so bad text costs no sign-in attempt.
    require_utf8(username, "user name");
    require_utf8(password, "password");
    reaching_the_service([&] { exchange_ticket(sign_in_ticket(username, password)); });
}

void SignInClient::sign_in_with_ticket(const std::string& ticket, const std::string& service_url) {
    if (settings_.client_ids.empty()) {
        throw AuthenticationError("no client id is set for the ticket exchange");
    }
    const std::string& client_id = settings_.client_ids.front();
    reaching_the_service([&] {
        const Answer answer = ticket_request(client_id, ticket, service_url);
        if (answer.status == 200) {
            // Kept because renew() has to present the refresh token under the client id it was
            // issued to.
            client_id_ = client_id;
            take_token(answer.body);
            return;
        }
        const SignInRefusal refusal = refusal_of_answer(answer);
        // A 403 with a firewall page goes to refused(), while a JSON 400 without signs of a
        // refusal falls through to the advice on the ticket itself.
        if (answer.status == 429 || (answer.status < 500 && refusal.kind != RefusalKind::none)) {
            refused(answer, refusal, settings_);
        }
        raise_with_advice(AuthenticationError(fmt::format(
                              "the service did not accept the ticket (HTTP {}); a ticket lives about "
                              "a minute and works once, so fetch a new one",
                              answer.status)),
                          refusal_advice(refusal_of_kind(RefusalKind::ticket_refused), settings_.sso_url,
                                         settings_.domain));
    });
}

std::string SignInClient::sign_in_ticket(const std::string& username, const std::string& password) {
    const std::string& sso = settings_.sso_url;
    const std::string service = mobile_service_url(settings_.domain);
    const std::string query = "clientId=GCM_ANDROID_DARK&locale=en-US&service=" + percent_encoded(service);

    // 1. The page visit only collects cookies; the sign-in may work without.
    {
        HeaderList headers;
        headers.add(std::string("User-Agent: ") + BROWSER_AGENT);
        headers.add("Accept-Language: en-US,en;q=0.9");
        headers.add("Accept: text/html,application/xhtml+xml,application/xml;q=0.9,*/*;q=0.8");
        try {
            send(sso + "/mobile/sso/en/sign-in?clientId=GCM_ANDROID_DARK", headers);
        } catch (const ConnectionFailure&) {
        } catch (const ExchangeFailure&) {
        }
    }

    HeaderList headers;
    headers.add(std::string("User-Agent: ") + BROWSER_AGENT);
    headers.add("Accept-Language: en-US,en;q=0.9");
    headers.add("Content-Type: application/json");
    headers.add("Accept: application/json, text/plain, */*");
    headers.add("Origin: " + sso);

    // 2. Credentials.
    const std::string credentials = Json{
        {"username", username},
        {"password", password},
        {"rememberMe", false},
        {"captchaToken", ""}}.dump();
    Json answer =
        parsed_or_refused(send(sso + "/mobile/api/login?" + query, headers, &credentials), settings_);
    std::string type = result_type(answer);

    // 3. Second factor.
    if (type == "MFA_REQUIRED") {
        std::string method = "email";
        if (const auto info = answer.find("customerMfaInfo"); info != answer.end() && info->is_object()) {
            const auto last = info->find("mfaLastMethodUsed");
            if (last != info->end() && last->is_string()) method = last->get<std::string>();
        }
        const std::string code = ask_code_();
        require_utf8(code, "code");
        const std::string verification = Json{
            {"mfaMethod", method},
            {"mfaVerificationCode", code},
            {"rememberMyBrowser", false},
            {"reconsentList", Json::array()},
            {"mfaSetup", false}}.dump();
        answer = parsed_or_refused(send(sso + "/mobile/api/mfa/verifyCode?" + query, headers, &verification),
                                   settings_);
        type = result_type(answer);
    }
    if (type != "SUCCESSFUL") {
        AuthenticationError refusal(plain_words(type));
        if (type == "INVALID_USERNAME_PASSWORD" || type == "MFA_CODE_INVALID")
            refusal.set_credentials_refused();
        raise_with_advice(std::move(refusal),
                          refusal_advice(refusal_of_kind(refusal_of_result(type)), sso, settings_.domain));
    }
    return ticket_of(answer);
}

void SignInClient::exchange_ticket(const std::string& ticket) {
    // 4. The ticket is single-use and short-lived: exchange it at once, trying
    // the known client ids in turn.
    const std::string service = mobile_service_url(settings_.domain);
    std::string statuses;
    for (const auto& client_id : settings_.client_ids) {
        const Answer answer = ticket_request(client_id, ticket, service);
        if (answer.status == 200) {
            client_id_ = client_id;
            take_token(answer.body);
            return;
        }
        // A rate limit stops the loop at once, since trying the next client id would only lengthen
        // the block.
        if (answer.status == 429) refused(answer, refusal_of_answer(answer), settings_);
        statuses += (statuses.empty() ? "" : ", ") + std::to_string(answer.status);
    }
    throw AuthenticationError("the service did not exchange the sign-in ticket for a token (HTTP " +
                              statuses + ")");
}

// Takes over a token answer from a sign-in or a renewal. It throws before changing a member when
// the access token is missing, so a failed renewal leaves the old tokens in place.
void SignInClient::take_token(const std::string& answer_body) {
    const Json answer = util::read_json(answer_body).value_or(Json());
    const auto text = [&](const char* name) -> std::string {
        if (!answer.is_object()) return "";
        const auto member = answer.find(name);
        return member != answer.end() && member->is_string() ? member->get<std::string>() : "";
    };
    const std::string access = text("access_token");
    if (access.empty()) throw AuthenticationError("the token service gave no access token");
    long long lifetime = 3600;
    if (answer.contains("expires_in") && answer["expires_in"].is_number()) {
        lifetime = answer["expires_in"].get<long long>();
    }
    access_token_ = access;
    // An answer without a refresh token keeps the old one with its end. A new one clears the old
    // end first, so that the end of a spent token does not stick to it when the answer gives no
    // lifetime.
    if (const std::string refresh = text("refresh_token"); !refresh.empty()) {
        refresh_token_ = refresh;
        refresh_ends_ = {};
        if (answer.contains("refresh_token_expires_in") && answer["refresh_token_expires_in"].is_number()) {
            refresh_ends_ = std::chrono::system_clock::now() +
                            std::chrono::seconds(answer["refresh_token_expires_in"].get<long long>());
        }
    }
    // The same moment on two clocks: expires_at_ serves renewal_due() within this run, and
    // access_ends_ is wall-clock time, which still has a meaning when another run resumes from the
    // saved tokens.
    expires_at_ = Clock::now() + std::chrono::seconds(lifetime);
    access_ends_ = std::chrono::system_clock::now() + std::chrono::seconds(lifetime);
}

// Trades the refresh token for new tokens. A failure to reach the service becomes an
// AuthenticationError, SignInEnded is kept for a refresh token that is dead, and either way the
// tokens in hand stay as they were.
void SignInClient::renew() {
    Answer answer;
    try {
        answer = token_request(client_id_, form({{"grant_type", "refresh_token"},
                                                 {"client_id", client_id_},
                                                 {"refresh_token", refresh_token_}}));
    } catch (const Failure& failure) {
        throw AuthenticationError(std::string("the session expired and could not be renewed: ") +
                                  failure.what());
    }
    if (answer.status != 200) {
        const std::string message =
            "the session expired and could not be renewed (HTTP " + std::to_string(answer.status) + ")";
        if (refresh_token_dead(answer)) throw SignInEnded(message);
        throw AuthenticationError(message);
    }
    take_token(answer.body);
    // take_token() has set an access token by now, so tokens() holds a value and can be
    // dereferenced. The handler is called for renewals, not for a first sign-in.
    if (renewed_) renewed_(*tokens());
}

Answer SignInClient::ticket_request(const std::string& client_id, const std::string& ticket,
                                    const std::string& service_url) {
    return token_request(client_id, form({{"client_id", client_id},
                                          {"service_ticket", ticket},
                                          {"grant_type", TICKET_GRANT},
                                          {"service_url", service_url}}));
}

Answer SignInClient::token_request(const std::string& client_id, const std::string& form_body) {
    HeaderList headers;
    headers.add("User-Agent: GCM-Android-5.23");
    headers.add("Accept-Language: en-US,en;q=0.9");
    headers.add("Content-Type: application/x-www-form-urlencoded");
    headers.add("Accept: application/json");
    headers.add("Cache-Control: no-cache");
    // Basic authentication with the client id and an empty secret, as a header
    // line of its own, which a redirect to another origin leaves behind.
    headers.add(basic_authorization(client_id, ""));
    return send(settings_.diauth_url + "/di-oauth2-service/oauth/token", headers, &form_body);
}

// Takes up saved tokens without asking the service. An access_ends 20 minutes ahead puts
// expires_at_ 20 minutes from now on Clock; one already past gives a negative span, so the next
// token_text() finds a renewal due.
void SignInClient::resume(const SignInTokens& tokens) {
    client_id_ = tokens.client_id;
    access_token_ = tokens.access_token;
    refresh_token_ = tokens.refresh_token;
    access_ends_ = tokens.access_ends;
    refresh_ends_ = tokens.refresh_ends;
    expires_at_ = Clock::now() + std::chrono::duration_cast<Clock::duration>(
                                     tokens.access_ends - std::chrono::system_clock::now());
}

std::optional<SignInTokens> SignInClient::tokens() const {
    if (access_token_.empty()) return std::nullopt;
    return SignInTokens{client_id_, access_token_, access_ends_, refresh_token_, refresh_ends_};
}

bool SignInClient::renewal_due() const {
    return expires_at_ - Clock::now() < RENEW_BEFORE;
}

std::string SignInClient::token_text() {
    if (access_token_.empty()) throw AuthenticationError("not signed in");
    if (renewal_due()) {
        // A due_ handler replaces renew() altogether, so it must itself leave a working token in
        // the client: the header value is built from access_token_ after it returns.
        if (due_) {
            due_();
        } else {
            renew();
        }
    }
    return "Bearer " + access_token_;
}

}  // namespace kestrix::service
