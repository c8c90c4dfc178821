#pragma once
// The two failure kinds of a request that callers tell apart, and the rest.

#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "util/errors.hpp"

namespace kestrix::service {

using Header = std::pair<std::string, std::string>;
using Headers = std::vector<Header>;

// True when two header names are the same, whatever their case.
bool same_header_name(std::string_view a, std::string_view b);

// The value of the first header of that name, or "" when there is none.
std::string header_value(const Headers& headers, std::string_view name);

// The final answer, after any redirects, had a status outside 200 to 299.
class HttpError : public Failure {
public:
    HttpError(long status, std::string reason, Headers headers, Origin where = {});

    long status() const noexcept { return status_; }
    const std::string& reason() const noexcept { return reason_; }
    const Headers& headers() const noexcept { return headers_; }
    const char* kind() const noexcept override { return "HTTPError"; }

private:
    long status_;
    std::string reason_;
    Headers headers_;
};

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
