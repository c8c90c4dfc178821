#pragma once
// Owning wrappers of libcurl's easy handle and header list.

#include <string>
#include <string_view>

#include <curl/curl.h>

#include "service/http/errors.hpp"

namespace kestrix::service {

class HeaderList {
public:
    HeaderList() = default;
    HeaderList(const HeaderList&) = delete;
    HeaderList& operator=(const HeaderList&) = delete;
    ~HeaderList() { curl_slist_free_all(list_); }

    // Adds "Name: value"; "Name:" alone removes a header libcurl would add.
    void add(const std::string& line);
    curl_slist* get() const noexcept { return list_; }

private:
    curl_slist* list_ = nullptr;
};

// One easy handle. Reusing it keeps the connection to a host open, so a run
// makes one TLS handshake per host. Every option is checked when it is set.
class CurlHandle {
public:
    CurlHandle();
    CurlHandle(const CurlHandle&) = delete;
    CurlHandle& operator=(const CurlHandle&) = delete;
    ~CurlHandle() { curl_easy_cleanup(handle_); }

    CURL* get() const noexcept { return handle_; }
    // libcurl's own text for the last failure, naming the host and reason.
    std::string error_text(CURLcode code) const;

    void set(CURLoption option, long value);
    void set(CURLoption option, const std::string& value);
    void set(CURLoption option, const char* value);
    void set(CURLoption option, void* pointer);
    void set(CURLoption option, curl_slist* list);
    void set_callback(CURLoption option, curl_write_callback callback);
    void set_callback(CURLoption option, curl_xferinfo_callback callback);
    void set_callback(CURLoption option, curl_opensocket_callback callback);

private:
    void check(CURLcode code, CURLoption option) const;

    CURL* handle_;
    char error_[CURL_ERROR_SIZE] = {};
};

}  // namespace kestrix::service
