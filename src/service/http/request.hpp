#pragma once
// The one request operation of the program: a GET request below the service's
// base URL with the four fixed headers, through the run's one HTTPS session.

#include <functional>
#include <string>

#include "service/http/errors.hpp"
#include "service/http/headers.hpp"

namespace kestrix::service {

// A fetch operation: takes a URL and gives the answer's text, or fails. The
// program passes http_req_as_string; tests pass fakes.
using HttpCaller = std::function<std::string(const std::string& url)>;

// The body of a 200 answer unchanged, or an empty body for 204. Raises
// HttpError for a final status outside 200-299 (after an ERROR and an INFO
// record), GarminException "Bad return code (<code>) for: <url>" for any other
// 2xx status, ConnectionFailure (after an ERROR record) when the service
// cannot be reached, and ExchangeFailure when the answer breaks off.
std::string http_req(const std::string& url);

// The same request, with the body checked to be UTF-8 text.
std::string http_req_as_string(const std::string& url);

// http_caller(url); an HttpError passes on with `what` (what was being
// fetched, such as "the details of activity 123") named in its message.
std::string fetch_naming(const HttpCaller& http_caller, const std::string& url, const std::string& what);

// "Name: value" lines, one per header in the order received, then an empty
// line. Secrets are redacted: cookie values and authorization headers.
std::string headers_text(const Headers& headers);

}  // namespace kestrix::service
