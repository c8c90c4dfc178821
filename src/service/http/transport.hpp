#pragma once
// One HTTPS exchange over a configured easy handle: the answer as a plain
// value, or the failure kind it ended with.

#include <string>

#include "service/http/curl_handle.hpp"
#include "service/http/errors.hpp"
#include "service/http/headers.hpp"
#include "service/http/settings.hpp"

namespace kestrix::service {

struct Answer {
    long status = 0;
    std::string reason;  // the reason phrase of the final answer
    Headers headers;     // the final answer's headers, in the order received
    std::string body;
    double seconds_to_headers = 0;  // from sending until the final headers arrived
};

// Sets what every handle of the program needs: its own in-memory cookie
// store, redirects followed (at most 10), certificate and host name checks
// against the configured roots, HTTP/1.1 (whose answers carry a reason
// phrase), no compressed transfer, connect and stall time limits, and Ctrl-C
// ending a transfer.
void configure(CurlHandle& handle, const Settings& settings);

// Sends a GET request, or a POST when `post_body` is given, with exactly the
// given headers (plus what HTTP itself needs). Gives the final answer, also
// when it is an error status or a redirect that was not followed. Raises
// ConnectionFailure when the host cannot be reached, ExchangeFailure when the
// answer breaks off or is not HTTP, and util::KeyboardInterrupt on Ctrl-C.
Answer perform(CurlHandle& handle, const std::string& url, const HeaderList& headers,
               const std::string* post_body = nullptr);

// The reason phrase of a status line such as "HTTP/1.1 404 Not Found".
std::string reason_of_status_line(std::string_view line);

}  // namespace kestrix::service
