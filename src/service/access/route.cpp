#include "service/access/route.hpp"

namespace kestrix::service {

namespace {

constexpr const char* USER_AGENT =
    "Mozilla/5.0 (X11; Linux x86_64) AppleWebKit/537.36 (KHTML, like Gecko) Chrome/54.0.2816.0 Safari/537.36";

}  // namespace

bool is_below(const std::string& url, const std::string& base) {
    return url.starts_with(base) && (url.size() == base.size() || url[base.size()] == '/');
}

void add_request_headers(HeaderList& headers, Route route, const Settings& settings,
                         const std::function<std::string()>& authorization, const std::string& url) {
    headers.add(std::string("User-Agent: ") + USER_AGENT);
    if (route == Route::password) {
        headers.add("nk: NT");
        headers.add("authorization: " + authorization());
        headers.add("di-backend: " + settings.di_backend);
        headers.add("Accept:");  // only what HTTP itself needs besides our four
        return;
    }
    const std::string& personal = settings.personal_url;
    if (!is_below(url, personal)) {
        headers.add("Accept:");
        return;
    }
    headers.add("Authorization: " + authorization());
    const bool original =
        url.compare(personal.size(), URL_GC_ORIGINAL_ACTIVITY.size(), URL_GC_ORIGINAL_ACTIVITY) == 0;
    // The host answers 406 to an original asked as JSON, and has to a bare
    // octet-stream; the archive types with a catch-all last get it served.
    headers.add(original ? "Accept: application/zip, application/x-zip-compressed, application/octet-stream, "
                           "*/*;q=0.1"
                         : "Accept: application/json");
}

}  // namespace kestrix::service
