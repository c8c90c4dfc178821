#include "service/http/errors.hpp"
#include "util/ascii_text.hpp"

#include <algorithm>
#include <cctype>
#include <utility>

namespace kestrix::service {

namespace {

// " (the service asks to retry after 120 s)", or nothing without Retry-After.
// The header holds seconds or an HTTP date.
std::string retry_after_text(const Headers& headers) {
    const std::string value = header_value(headers, "Retry-After");
    if (value.empty()) return "";
    const bool seconds = util::all_ascii_digits(value);
    return " (the service asks to retry after " + value + (seconds ? " s)" : ")");
}

}  // namespace

HttpError::HttpError(long status, std::string reason, Headers headers, Origin where)
    : Failure("HTTP Error " + std::to_string(status) + ": " + reason, where),
      status_(status),
      reason_(std::move(reason)),
      headers_(std::move(headers)) {}

HttpError::HttpError(long status, std::string reason, Headers headers, const std::string& message,
                     Origin where)
    : Failure(message, where), status_(status), reason_(std::move(reason)), headers_(std::move(headers)) {}

std::string fetching_text(const std::string& what, const Headers& headers) {
    // A run that ends here resumes where it stopped: the data files written
    // so far make the next run skip their activities.
    return ", fetching " + what + retry_after_text(headers) + ". " + std::string(RESUME_ADVICE);
}

HttpError HttpError::while_fetching(const std::string& what) const {
    return HttpError(status_, reason_, headers_, std::string(this->what()) + fetching_text(what, headers_),
                     where());
}

}  // namespace kestrix::service
