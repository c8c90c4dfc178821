#pragma once
// libcurl, loaded when the first HTTPS handle is made. Linking it directly
// pulls in some forty shared libraries, whose loading would slow every start
// of the program, a cost that --version, --help and every parse error would
// pay for nothing.

#include <curl/curl.h>

namespace kestrix::service {

struct CurlLibrary {
    CURLcode (*global_init)(long flags);
    CURL* (*easy_init)();
    CURLcode (*easy_setopt)(CURL* handle, CURLoption option, ...);
    CURLcode (*easy_perform)(CURL* handle);
    CURLcode (*easy_getinfo)(CURL* handle, CURLINFO info, ...);
    void (*easy_cleanup)(CURL* handle);
    const char* (*easy_strerror)(CURLcode code);
    curl_slist* (*slist_append)(curl_slist* list, const char* line);
    void (*slist_free_all)(curl_slist* list);
};

// The loaded library, initialised once. Raises Failure when it cannot be
// loaded or lacks a function.
const CurlLibrary& curl_library();

}  // namespace kestrix::service
