#include "service/http/request.hpp"

#include <algorithm>

#include <fmt/format.h>

#include "service/http/endpoints.hpp"
#include "util/ascii_text.hpp"
#include "util/console.hpp"
#include "util/log.hpp"
#include "util/number_text.hpp"

namespace kestrix::service {

namespace {

bool contains_name(std::string_view name, std::string_view part) {
    return util::ascii_lowered(name).find(part) != std::string::npos;
}

std::string redacted_value(const Header& header) {
    const auto& [name, value] = header;
    if (same_header_name(name, "Set-Cookie") || same_header_name(name, "Cookie")) {
        // Keep each cookie's name, which helps diagnosis; never its value.
        std::string out;
        std::size_t start = 0;
        const bool request_cookie = same_header_name(name, "Cookie");
        for (;;) {
            const auto end = request_cookie ? value.find(';', start) : std::string::npos;
            const std::string_view pair = std::string_view(value).substr(start, end - start);
            const auto equals = pair.find('=');
            out += std::string(pair.substr(0, equals)) + "=<redacted>";
            if (!request_cookie || end == std::string::npos) break;
            out += ";";
            start = end + 1;
        }
        return out;
    }
    if (contains_name(name, "authorization") || contains_name(name, "token")) return "<redacted>";
    return value;
}

std::string status_text(long status) {
    return std::to_string(status);
}

// "https://host:port" of a URL: what a connection is made to.
std::string origin_of(const std::string& url) {
    const auto scheme = url.find("://");
    if (scheme == std::string::npos) return url;
    return url.substr(0, url.find_first_of("/?#", scheme + 3));
}

// Original uploads may be larger than any document or exported file.
std::uint64_t answer_cap(const std::string& url) {
    return url.find(URL_GC_ORIGINAL_ACTIVITY) != std::string::npos ? MAX_ORIGINAL_BYTES : MAX_ANSWER_BYTES;
}
}  // namespace

std::string headers_text(const Headers& headers) {
    std::string text;
    for (const auto& header : headers) text += header.first + ": " + redacted_value(header) + "\n";
    return text + "\n";
}

Answer perform_logged(CurlHandle& handle, const std::string& url, const HeaderList& headers) {
    try {
        return perform(handle, url, headers, nullptr, answer_cap(url));
    } catch (const ConnectionFailure& failure) {
        log::error("Failed to reach url {}, error: {}", url, failure.what());
        // The run's last line says which host was out of reach and what to check.
        throw ConnectionFailure(
            fmt::format("cannot reach {}: {}; check the network connection, then run "
                        "the same command again to resume",
                        origin_of(url), failure.what()));
    }
}

std::string answer_body(const std::string& url, Answer answer) {
    if (answer.status < 200 || answer.status > 299) {
        HttpError error(answer.status, answer.reason, answer.headers);
        const std::string record =
            fmt::format("Server couldn't fulfill the request, url {}, code {}, error: {}", url, answer.status,
                        error.what());
        // A quiet console shows the failure once, where it ends the run or in
        // the list of failed activities; one its caller handles is not news.
        if (util::is_quiet()) {
            log::to_file_only(log::Level::error, record);
        } else {
            log::error("{}", record);
        }
        log::info("Headers returned:\n{}", headers_text(answer.headers));
        throw error;
    }
    log::debug("Got {} in {} s from {}", answer.status, util::number_text(answer.seconds_to_headers), url);
    if (log::enabled(log::Level::debug)) log::debug("Headers returned:\n{}", headers_text(answer.headers));
    if (answer.status == 204) {
        log::info("Got 204 for {}, returning empty response", url);
        return {};
    }
    if (answer.status != 200) {
        throw GarminException("Bad return code (" + status_text(answer.status) + ") for: " + url);
    }
    // The requests ask for no encoding, so an encoded body is not what was
    // asked for, and saving it would keep compressed bytes as a document.
    if (const std::string encoding = header_value(answer.headers, "Content-Encoding");
        !encoding.empty() && !same_header_name(encoding, "identity")) {
        throw GarminException("the answer from " + url + " came encoded as \"" + encoding +
                              "\", which was not asked for");
    }
    return std::move(answer.body);
}

std::string fetch_naming(const HttpCaller& http_caller, const std::string& url, const std::string& what) {
    try {
        return http_caller(url);
    } catch (const HttpError& error) {
        throw error.while_fetching(what);
    }
}

}  // namespace kestrix::service
