#pragma once
// The two failure kinds of a request that callers tell apart, and the rest.

#include <string>

#include "service/http/headers.hpp"
#include "util/errors.hpp"

namespace kestrix::service {

// The final answer, after any redirects, had a status outside 200 to 299.
class HttpError : public Failure {
public:
    HttpError(long status, std::string reason, Headers headers, Origin where = {});

    long status() const noexcept { return status_; }
    const std::string& reason() const noexcept { return reason_; }
    const Headers& headers() const noexcept { return headers_; }
    const char* kind() const noexcept override { return "HTTPError"; }

    // The same failure, its message saying what was being fetched (`what`,
    // such as "the details of activity 123"), quoting the service's
    // Retry-After when the answer has one, and how to go on.
    HttpError while_fetching(const std::string& what) const;

private:
    HttpError(long status, std::string reason, Headers headers, const std::string& message, Origin where);

    long status_;
    std::string reason_;
    Headers headers_;
};

// How to go on after a failed request: the last sentence of its message.
inline constexpr std::string_view RESUME_ADVICE =
    "Run the same command again later to resume: activities already exported are skipped.";

// ", fetching <what>", the service's Retry-After when `headers` has one, and
// ". " with RESUME_ADVICE: what a failed request's message ends with.
std::string fetching_text(const std::string& what, const Headers& headers);

// The service could not be reached: name lookup, connecting, the TLS
// handshake (an untrusted certificate included), sending the request.
class ConnectionFailure : public Failure {
public:
    using Failure::Failure;
    const char* kind() const noexcept override { return "ConnectionError"; }
};

// Any other failure of an exchange: an answer that breaks off or cannot be
// read as HTTP.
class ExchangeFailure : public Failure {
public:
    using Failure::Failure;
    const char* kind() const noexcept override { return "ExchangeError"; }
};

}  // namespace kestrix::service
