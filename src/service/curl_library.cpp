#include "service/curl_library.hpp"

#include <string>

#include <dlfcn.h>

#include "util/errors.hpp"

namespace kestrix::service {

namespace {

template <typename Function>
void bind(void* library, const char* name, Function& function) {
    void* symbol = ::dlsym(library, name);
    if (symbol == nullptr) throw Failure(std::string("libcurl lacks ") + name);
    function = reinterpret_cast<Function>(symbol);
}

CurlLibrary load() {
    // The soname of the library that the build was made against.
    void* library = ::dlopen("libcurl.so.4", RTLD_NOW | RTLD_LOCAL);
    if (library == nullptr) {
        const char* reason = ::dlerror();
        throw Failure(std::string("cannot load libcurl: ") + (reason ? reason : "unknown reason"));
    }
    CurlLibrary curl{};
    bind(library, "curl_global_init", curl.global_init);
    bind(library, "curl_easy_init", curl.easy_init);
    bind(library, "curl_easy_setopt", curl.easy_setopt);
    bind(library, "curl_easy_perform", curl.easy_perform);
    bind(library, "curl_easy_getinfo", curl.easy_getinfo);
    bind(library, "curl_easy_cleanup", curl.easy_cleanup);
    bind(library, "curl_easy_strerror", curl.easy_strerror);
    bind(library, "curl_slist_append", curl.slist_append);
    bind(library, "curl_slist_free_all", curl.slist_free_all);
    bind(library, "curl_easy_escape", curl.easy_escape);
    bind(library, "curl_free", curl.free);
    curl.global_init(CURL_GLOBAL_DEFAULT);
    return curl;
}

}  // namespace

const CurlLibrary& curl_library() {
    static const CurlLibrary loaded = load();
    return loaded;
}

}  // namespace kestrix::service
