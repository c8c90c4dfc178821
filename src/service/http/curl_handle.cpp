#include "service/http/curl_handle.hpp"

namespace kestrix::service {

void HeaderList::add(const std::string& line) {
    curl_slist* grown = curl_slist_append(list_, line.c_str());
    if (grown == nullptr) throw Failure("out of memory for a request header");
    list_ = grown;
}

namespace {

// libcurl's process-wide set-up, done once before the first handle. A failure
// here (TLS library not usable, out of memory) would otherwise surface later
// as a puzzling failure of the first request.
void initialise_curl() {
    static const CURLcode result = curl_global_init(CURL_GLOBAL_DEFAULT);
    if (result != CURLE_OK) {
        throw Failure(std::string("cannot set up the HTTPS client: ") + curl_easy_strerror(result));
    }
}

}  // namespace

CurlHandle::CurlHandle() : handle_((initialise_curl(), curl_easy_init())) {
    if (handle_ == nullptr) throw Failure("cannot set up the HTTPS client");
    check(curl_easy_setopt(handle_, CURLOPT_ERRORBUFFER, error_), CURLOPT_ERRORBUFFER);
}

std::string CurlHandle::error_text(CURLcode code) const {
    return error_[0] != '\0' ? std::string(error_) : std::string(curl_easy_strerror(code));
}

void CurlHandle::check(CURLcode code, CURLoption option) const {
    if (code != CURLE_OK) {
        throw Failure("cannot set HTTPS client option " + std::to_string(static_cast<int>(option)) + ": " +
                      curl_easy_strerror(code));
    }
}

void CurlHandle::set(CURLoption option, long value) {
    check(curl_easy_setopt(handle_, option, value), option);
}
void CurlHandle::set(CURLoption option, const std::string& value) {
    check(curl_easy_setopt(handle_, option, value.c_str()), option);
}
void CurlHandle::set(CURLoption option, const char* value) {
    check(curl_easy_setopt(handle_, option, value), option);
}
void CurlHandle::set(CURLoption option, void* pointer) {
    check(curl_easy_setopt(handle_, option, pointer), option);
}
void CurlHandle::set(CURLoption option, curl_slist* list) {
    check(curl_easy_setopt(handle_, option, list), option);
}
void CurlHandle::set_callback(CURLoption option, curl_write_callback callback) {
    check(curl_easy_setopt(handle_, option, callback), option);
}
void CurlHandle::set_callback(CURLoption option, curl_xferinfo_callback callback) {
    check(curl_easy_setopt(handle_, option, callback), option);
}
void CurlHandle::set_callback(CURLoption option, curl_opensocket_callback callback) {
    check(curl_easy_setopt(handle_, option, callback), option);
}

}  // namespace kestrix::service
