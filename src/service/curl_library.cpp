#include "service/curl_library.hpp"

#include "util/dynamic_library.hpp"

namespace kestrix::service {

namespace {

CurlLibrary load() {
    // The soname of the library that the build was made against.
    void* library = util::open_library("libcurl.so.4", "libcurl");
    CurlLibrary curl{};
    util::bind_function(library, "curl_global_init", "libcurl", curl.global_init);
    util::bind_function(library, "curl_easy_init", "libcurl", curl.easy_init);
    util::bind_function(library, "curl_easy_setopt", "libcurl", curl.easy_setopt);
    util::bind_function(library, "curl_easy_perform", "libcurl", curl.easy_perform);
    util::bind_function(library, "curl_easy_getinfo", "libcurl", curl.easy_getinfo);
    util::bind_function(library, "curl_easy_cleanup", "libcurl", curl.easy_cleanup);
    util::bind_function(library, "curl_easy_strerror", "libcurl", curl.easy_strerror);
    util::bind_function(library, "curl_slist_append", "libcurl", curl.slist_append);
    util::bind_function(library, "curl_slist_free_all", "libcurl", curl.slist_free_all);
    curl.global_init(CURL_GLOBAL_DEFAULT);
    return curl;
}

}  // namespace

const CurlLibrary& curl_library() {
    static const CurlLibrary loaded = load();
    return loaded;
}

}  // namespace kestrix::service
