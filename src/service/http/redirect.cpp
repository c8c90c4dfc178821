#include "service/http/redirect.hpp"

#include <algorithm>
#include <array>
#include <memory>

#include <curl/curl.h>

#include "util/ascii_text.hpp"

namespace kestrix::service {

namespace {

// One part of a parsed URL, "" when it has none.
std::string url_part(CURLU* url, CURLUPart part, unsigned flags) {
    char* text = nullptr;
    if (curl_url_get(url, part, &text, flags) != CURLUE_OK || text == nullptr) return "";
    std::string out(text);
    curl_free(text);
    return out;
}

}  // namespace

bool is_followed_redirect(long status) {
    return status == 301 || status == 302 || status == 303 || status == 307;
}

std::string origin_of_url(const std::string& url) {
    const std::unique_ptr<CURLU, decltype(&curl_url_cleanup)> parsed(curl_url(), curl_url_cleanup);
    if (!parsed || curl_url_set(parsed.get(), CURLUPART_URL, url.c_str(), 0) != CURLUE_OK) return "";
    const std::string scheme = url_part(parsed.get(), CURLUPART_SCHEME, 0);
    const std::string host = url_part(parsed.get(), CURLUPART_HOST, 0);
    const std::string port = url_part(parsed.get(), CURLUPART_PORT, CURLU_DEFAULT_PORT);
    if (scheme.empty() || host.empty()) return "";
    return util::ascii_lowered(scheme) + "://" + util::ascii_lowered(host) + ":" + port;
}

bool may_follow(const std::string& next) {
    return origin_of_url(next).starts_with("https://");
}

bool carries_secret(std::string_view header_line) {
    const std::string name = util::ascii_lowered(header_line.substr(0, header_line.find(':')));
    constexpr std::array<std::string_view, 4> SECRET_WORDS = {"auth", "cookie", "token", "key"};
    return std::any_of(SECRET_WORDS.begin(), SECRET_WORDS.end(),
                       [&](std::string_view word) { return name.find(word) != std::string::npos; });
}

}  // namespace kestrix::service
