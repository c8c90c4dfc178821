#pragma once
// The headers of a request on each route (http/endpoints.hpp): the password
// route and the key route differ in the headers each request carries.

#include <functional>
#include <string>

#include "service/http/curl_handle.hpp"
#include "service/http/endpoints.hpp"
#include "service/http/settings.hpp"

namespace kestrix::service {

// True when url is the address base or lies below it: base followed by "/"
// or nothing. A host that merely begins with base's text (base
// "https://a.example" and url "https://a.example.net/...") is not below it,
// nor is another path prefix ("/personal" and "/personalx/...").
bool is_below(const std::string& url, const std::string& base);

// Adds the headers of a request to url on `route`; `authorization` gives the
// value of the authorization header, read afresh for each request. The
// password route sends its four fixed headers. On the key route only requests
// to the Personal API host carry the token, asking for JSON, or for any of
// the archive types when the original file is downloaded (a plain
// octet-stream Accept is refused there); the web site's properties texts are
// asked without authorization.
void add_request_headers(HeaderList& headers, Route route, const Settings& settings,
                         const std::function<std::string()>& authorization, const std::string& url);

}  // namespace kestrix::service
