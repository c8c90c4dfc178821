#include "service/http/transport.hpp"

#include <chrono>
#include <cstdint>
#include <cstdlib>

#include <sys/socket.h>

#include "service/http/redirect.hpp"
#include "util/interrupt.hpp"

namespace kestrix::service {

namespace {

using Clock = std::chrono::steady_clock;

struct Collector {
    Answer answer;
    Clock::time_point started;
    std::uint64_t max_body = MAX_ANSWER_BYTES;
    bool too_large = false;
    bool head_ended = false;  // the blank line after the last status line came
};

std::string_view trimmed(std::string_view text) {
    while (!text.empty() && (text.back() == '\r' || text.back() == '\n' || text.back() == ' ')) {
        text.remove_suffix(1);
    }
    while (!text.empty() && text.front() == ' ') text.remove_prefix(1);
    return text;
}

// Every answer of a redirect chain passes through here; a new status line
// starts over, so what remains belongs to the final answer.
size_t on_header(char* data, size_t size, size_t count, void* user) {
    auto& collector = *static_cast<Collector*>(user);
    const std::string_view line(data, size * count);
    if (line.starts_with("HTTP/")) {
        collector.answer.headers.clear();
        collector.answer.body.clear();
        collector.answer.reason = reason_of_status_line(trimmed(line));
        collector.head_ended = false;
    } else if (trimmed(line).empty()) {
        collector.head_ended = true;
        collector.answer.seconds_to_headers =
            std::chrono::duration<double>(Clock::now() - collector.started).count();
    } else if (const auto colon = line.find(':'); colon != std::string_view::npos) {
        collector.answer.headers.emplace_back(std::string(trimmed(line.substr(0, colon))),
                                              std::string(trimmed(line.substr(colon + 1))));
        // Knowing the size up front spares the copies of a growing body.
        const auto& [name, value] = collector.answer.headers.back();
        if (same_header_name(name, "Content-Length")) {
            const unsigned long long length = std::strtoull(value.c_str(), nullptr, 10);
            if (length > 0 && length < (1ULL << 30))
                collector.answer.body.reserve(static_cast<std::size_t>(length));
        }
    }
    return size * count;
}

// An answer that goes on past its cap ends the transfer: returning less than
// was given makes libcurl stop with a write error.
size_t on_body(char* data, size_t size, size_t count, void* user) {
    auto& collector = *static_cast<Collector*>(user);
    if (collector.answer.body.size() + size * count > collector.max_body) {
        collector.too_large = true;
        return 0;
    }
    collector.answer.body.append(data, size * count);
    return size * count;
}

// Every connection is opened close-on-exec: a program that the run starts
// must not inherit a connection to the service.
curl_socket_t open_socket(void*, curlsocktype, curl_sockaddr* address) {
    const int fd = ::socket(address->family, address->socktype | SOCK_CLOEXEC, address->protocol);
    return fd < 0 ? CURL_SOCKET_BAD : fd;
}

int on_progress(void*, curl_off_t, curl_off_t, curl_off_t, curl_off_t) {
    return util::interrupt_pending() ? 1 : 0;
}

bool is_connection_failure(CURLcode code) {
    switch (code) {
        case CURLE_COULDNT_RESOLVE_PROXY:
        case CURLE_COULDNT_RESOLVE_HOST:
        case CURLE_COULDNT_CONNECT:
        case CURLE_OPERATION_TIMEDOUT:
        case CURLE_SSL_CONNECT_ERROR:
        case CURLE_PEER_FAILED_VERIFICATION:
        case CURLE_SSL_CERTPROBLEM:
        case CURLE_SSL_CIPHER:
        case CURLE_SSL_CACERT_BADFILE:
        case CURLE_SSL_ISSUER_ERROR:
        case CURLE_SSL_PINNEDPUBKEYNOTMATCH:
        case CURLE_SSL_INVALIDCERTSTATUS:
        case CURLE_SEND_ERROR:
        case CURLE_URL_MALFORMAT:
            return true;
        default:
            return false;
    }
}

}  // namespace

std::string reason_of_status_line(std::string_view line) {
    // "HTTP/1.1 404 Not Found": the reason is whatever follows the code.
    const auto first = line.find(' ');
    if (first == std::string_view::npos) return "";
    const auto second = line.find(' ', first + 1);
    if (second == std::string_view::npos) return "";
    return std::string(trimmed(line.substr(second + 1)));
}

void configure(CurlHandle& handle, const Settings& settings) {
    handle.set(CURLOPT_COOKIEFILE, "");  // the cookie engine, in memory only
    // perform() follows redirects itself, by rules of its own.
    handle.set(CURLOPT_FOLLOWLOCATION, 0L);
    handle.set(CURLOPT_SSL_VERIFYPEER, 1L);
    handle.set(CURLOPT_SSL_VERIFYHOST, 2L);
    if (!settings.ca_file.empty()) handle.set(CURLOPT_CAINFO, settings.ca_file);
    handle.set(CURLOPT_HTTP_VERSION, static_cast<long>(CURL_HTTP_VERSION_1_1));
    handle.set(CURLOPT_CONNECTTIMEOUT, 30L);
    // A stalled or trickling answer: under 100 bytes a second for a minute, unless set otherwise.
    handle.set(CURLOPT_LOW_SPEED_LIMIT, LOW_SPEED_BYTES);
    handle.set(CURLOPT_LOW_SPEED_TIME, settings.stall_seconds);
    handle.set(CURLOPT_NOSIGNAL, 1L);
    handle.set(CURLOPT_BUFFERSIZE, 512L * 1024);  // fewer, larger reads for data files of some 200 kB
    handle.set(CURLOPT_NOPROGRESS, 0L);
    handle.set_callback(CURLOPT_XFERINFOFUNCTION, on_progress);
    handle.set_callback(CURLOPT_OPENSOCKETFUNCTION, open_socket);
    handle.set_callback(CURLOPT_HEADERFUNCTION, on_header);
    handle.set_callback(CURLOPT_WRITEFUNCTION, on_body);
}

namespace {

// One exchange with `target`, no redirect followed; the failures name `url`,
// the one the caller asked for.
void send_once(CurlHandle& handle, const std::string& url, const std::string& target,
               const HeaderList& headers, const std::string* post_body, Collector& collector) {
    util::throw_if_interrupted();
    handle.set(CURLOPT_URL, target);
    handle.set(CURLOPT_HTTPHEADER, headers.get());
    handle.set(CURLOPT_HEADERDATA, static_cast<void*>(&collector));
    handle.set(CURLOPT_WRITEDATA, static_cast<void*>(&collector));
    if (post_body != nullptr) {
        handle.set(CURLOPT_POSTFIELDSIZE, static_cast<long>(post_body->size()));
        handle.set(CURLOPT_POSTFIELDS, post_body->c_str());
    } else {
        handle.set(CURLOPT_HTTPGET, 1L);
    }
    const CURLcode code = curl_easy_perform(handle.get());
    // The collector dies with the caller; leave no pointer to it behind.
    handle.set(CURLOPT_HEADERDATA, static_cast<void*>(nullptr));
    handle.set(CURLOPT_WRITEDATA, static_cast<void*>(nullptr));
    if (code == CURLE_ABORTED_BY_CALLBACK && util::interrupt_pending()) throw util::KeyboardInterrupt{};
    collector.answer.status = 0;
    curl_easy_getinfo(handle.get(), CURLINFO_RESPONSE_CODE, &collector.answer.status);
    if (collector.too_large || code == CURLE_FILESIZE_EXCEEDED) {
        throw ExchangeFailure("the answer from " + url + " is larger than " +
                              std::to_string(collector.max_body >> 20) + " MiB; stopped receiving it");
    }
    // A time-out once the request was ready to go (on a new connection or a
    // kept one) is the stall limit, not the connect limit.
    curl_off_t ready = 0;
    curl_easy_getinfo(handle.get(), CURLINFO_PRETRANSFER_TIME_T, &ready);
    if (code == CURLE_OPERATION_TIMEDOUT && ready > 0) {
        throw ExchangeFailure("the service stopped sending the answer from " + url + " (" +
                              handle.error_text(code) + ")");
    }
    if (code != CURLE_OK) {
        // Once an answer has begun, a failure means it broke off.
        const bool answered = collector.answer.status != 0;
        if (!answered && is_connection_failure(code)) throw ConnectionFailure(handle.error_text(code));
        throw ExchangeFailure(handle.error_text(code));
    }
    // libcurl takes a connection closed within the head for the answer's end;
    // such an answer would pass for an empty document.
    if (!collector.head_ended) {
        throw ExchangeFailure("the answer from " + url + " broke off before its head ended");
    }
}

// Where the last answer sends the request on, as libcurl resolves its
// Location against the URL asked; "" when it names no place.
std::string redirect_url(CurlHandle& handle) {
    char* location = nullptr;
    curl_easy_getinfo(handle.get(), CURLINFO_REDIRECT_URL, &location);
    return location != nullptr ? std::string(location) : std::string();
}

}  // namespace

Answer perform(CurlHandle& handle, const std::string& url, const HeaderList& headers,
               const std::string* post_body, std::uint64_t max_body) {
    Collector collector;
    collector.max_body = max_body;
    // An announced size above the cap is refused before the body comes.
    handle.set(CURLOPT_MAXFILESIZE_LARGE, static_cast<curl_off_t>(max_body));
    collector.started = Clock::now();
    const std::string origin = origin_of_url(url);
    std::string target = url;
    const HeaderList* sent = &headers;
    HeaderList elsewhere;  // the headers without their secrets, for another origin
    for (int redirects = 0;; ++redirects) {
        send_once(handle, url, target, *sent, post_body, collector);
        const std::string next = redirect_url(handle);
        if (redirects == MAX_REDIRECTS || !is_followed_redirect(collector.answer.status) || next.empty() ||
            !may_follow(next)) {
            return std::move(collector.answer);
        }
        // libcurl would send a POST's body again on a 307 or 308, to wherever
        // the answer points: a redirect is followed here, always as a GET
        // without a body, and once it leaves the request's own origin (host
        // and port) no secret of the request goes with it. Cookies follow the
        // cookie store's own rules.
        post_body = nullptr;
        if (sent == &headers && origin_of_url(next) != origin) {
            for (const curl_slist* line = headers.get(); line != nullptr; line = line->next) {
                if (!carries_secret(line->data)) elsewhere.add(line->data);
            }
            sent = &elsewhere;
        }
        target = next;
    }
}

}  // namespace kestrix::service
