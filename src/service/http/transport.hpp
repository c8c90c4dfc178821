#pragma once
// One HTTPS exchange over a configured easy handle: the answer as a plain
// value, or the failure kind it ended with.

#include <cstdint>
#include <string>

#include "service/http/curl_handle.hpp"
#include "service/http/errors.hpp"
#include "service/http/headers.hpp"
#include "service/http/settings.hpp"

namespace kestrix::service {

// The largest answer taken: a document or a GPX/TCX file is a few megabytes
// at most, an original upload some more; anything beyond is a fault.
inline constexpr std::uint64_t MAX_ANSWER_BYTES = std::uint64_t{512} << 20;
inline constexpr std::uint64_t MAX_ORIGINAL_BYTES = std::uint64_t{1} << 30;
// A transfer that moves fewer bytes a second than this for the settings'
// stall_seconds has stalled and ends as a failed request.
inline constexpr long LOW_SPEED_BYTES = 100;

struct Answer {
    long status = 0;
    std::string reason;  // the reason phrase of the final answer
    Headers headers;     // the final answer's headers, in the order received
    std::string body;
    double seconds_to_headers = 0;  // from sending until the final headers arrived
};

// Sets what every handle of the program needs: its own in-memory cookie
// store, redirects left to perform(), certificate and host name checks
// against the configured roots, HTTP/1.1 (whose answers carry a reason
// phrase), no compressed transfer, a connect time limit, the stall limit
// (LOW_SPEED_BYTES for stall_seconds), and Ctrl-C ending a transfer.
void configure(CurlHandle& handle, const Settings& settings);

// Sends a GET request, or a POST when `post_body` is given, with exactly the
// given headers (plus what HTTP itself needs). Follows at most MAX_REDIRECTS
// answers 301, 302, 303 and 307 to https:// places, each with a GET request
// without a body; to an origin other than url's the header lines that carry a
// secret (carries_secret) are left out. The handle must hold no credentials
// of its own (a user name, a password): secrets travel as header lines. Gives
// the final answer, also when it is an error status or a redirect that was
// not followed (a 308 among them). Raises
// ConnectionFailure when the host cannot be reached, ExchangeFailure when the
// answer breaks off or is not HTTP, when the service stops sending ("the
// service stopped sending the answer from <url> ...") and when the body passes
// max_body bytes, and util::KeyboardInterrupt on Ctrl-C.
Answer perform(CurlHandle& handle, const std::string& url, const HeaderList& headers,
               const std::string* post_body = nullptr, std::uint64_t max_body = MAX_ANSWER_BYTES);

// The reason phrase of a status line such as "HTTP/1.1 404 Not Found".
std::string reason_of_status_line(std::string_view line);

}  // namespace kestrix::service
