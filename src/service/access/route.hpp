#pragma once
// The two ways into the service: signing in with a password, or a Personal
// API key exchanged for a token. The run picks one before its first request;
// they differ in the data host and in the headers each request carries.

#include <string>

#include "service/http/curl_handle.hpp"
#include "service/http/settings.hpp"

namespace kestrix::service {

enum class Route { password, key };

class Session;

// Where data requests go: GARMIN_BASE_URL on the password route, the Personal
// API host on the key route.
const std::string& data_base_url(Route route, const Settings& settings);

// True when url is the address base or lies below it: base followed by "/"
// or nothing. A host that merely begins with base's text (base
// "https://a.example" and url "https://a.example.net/...") is not below it,
// nor is another path prefix ("/personal" and "/personalx/...").
bool is_below(const std::string& url, const std::string& base);

// Adds the headers of a request to url on the session's route. The password
// route sends its four fixed headers. On the key route only requests to the
// Personal API host carry the token, asking for JSON, or for any of the
// archive types when the original file is downloaded (a plain octet-stream
// Accept is refused there); the web site's properties texts are asked
// without authorization.
void add_request_headers(HeaderList& headers, Session& session, const std::string& url);

}  // namespace kestrix::service
