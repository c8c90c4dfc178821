#pragma once
// What a request for data gives back: the checks of its answer, and the
// HttpCaller seam through which the catalogue and the export ask. The
// request itself, with the headers and the token of the run's way in, is
// made by the run's access (access/access.hpp).

#include <functional>
#include <string>

#include "service/http/curl_handle.hpp"
#include "service/http/errors.hpp"
#include "service/http/headers.hpp"
#include "service/http/transport.hpp"

namespace kestrix::service {

// A fetch operation: takes a URL and gives the answer's text, or fails. The
// program passes its access's requests (Access::fetch_text); tests pass fakes.
using HttpCaller = std::function<std::string(const std::string& url)>;

// The body of the answer to a request for url: a 200 answer's unchanged, or
// an empty body for 204. Raises HttpError for a final status outside 200-299
// (after an ERROR and an INFO record), and GarminException "Bad return code
// (<code>) for: <url>" for any other 2xx status.
std::string answer_body(const std::string& url, Answer answer);

// perform(handle, url, headers), with room for an original upload's size when
// url asks for one; a ConnectionFailure passes on after an ERROR record naming
// the url, as "cannot reach <origin>: <why>; check the network connection,
// then run the same command again to resume".
Answer perform_logged(CurlHandle& handle, const std::string& url, const HeaderList& headers);

// http_caller(url); an HttpError passes on with `what` (what was being
// fetched, such as "the details of activity 123") named in its message.
std::string fetch_naming(const HttpCaller& http_caller, const std::string& url, const std::string& what);

// "Name: value" lines, one per header in the order received, then an empty
// line. Secrets are redacted: cookie values and authorization headers.
std::string headers_text(const Headers& headers);

}  // namespace kestrix::service
