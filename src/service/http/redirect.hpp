#pragma once
// The rules of following a redirect by hand: which answers are followed,
// and what a request may carry to the place it is sent on to.

#include <string>
#include <string_view>

namespace kestrix::service {

// The most redirects one request follows; the answer after them is final.
inline constexpr int MAX_REDIRECTS = 10;

// True for 301, 302, 303 and 307, which are followed with a GET request
// without a body. A 308 would have the body sent again, so it is not followed.
bool is_followed_redirect(long status);

// "https://host:port" of a URL, the host in lower case and the port given
// even when it is the scheme's default; "" for a text that is no URL.
std::string origin_of_url(const std::string& url);

// True when a redirect to `next` may be followed: it is an https:// URL, so
// a redirect never drops TLS.
bool may_follow(const std::string& next);

// True for a header line ("Name: value") that carries a secret: an
// authorization of any kind, cookies, or a name with "token" or "key" in it.
// Such lines never go to an origin other than the request's own.
bool carries_secret(std::string_view header_line);

}  // namespace kestrix::service
