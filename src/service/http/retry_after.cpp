/*
 * Turns the two ways a server can name a wait into one number of seconds. hinted_wait tries the
 * header first and reads the body only when the header gives nothing usable. Both paths end in
 * sensible, so a caller gets a finite number from 0 to LONGEST_SENSIBLE_HINT, or nothing.
 */
#include "service/http/retry_after.hpp"

#include <algorithm>
#include <cctype>
#include <cmath>
#include <string>

#include <curl/curl.h>

#include "util/ascii_text.hpp"
#include "util/json_reader.hpp"
#include "util/number_text.hpp"

namespace kestrix::service {

namespace {

std::optional<double> sensible(double seconds) {
    // NaN compares false with everything, so without isfinite it would pass both range checks.
    if (!std::isfinite(seconds) || seconds < 0 || seconds > LONGEST_SENSIBLE_HINT) return std::nullopt;
    return seconds;
}

// Keeps only what an HTTP date is made of; libcurl's date reader is lenient
// and would make a time of many another text.
bool may_be_date(std::string_view text) {
    const bool has_letter =
        std::any_of(text.begin(), text.end(), [](unsigned char c) { return std::isalpha(c) != 0; });
    return has_letter && text.find(':') != std::string_view::npos && text.front() != '-';
}

}  // namespace

std::optional<double> retry_after_seconds(std::string_view value, std::time_t now) {
    value = util::trimmed(value);
    if (util::all_ascii_digits(value)) {
        const auto seconds = util::parse_whole_number(value);
        // Digits that parse_whole_number rejects end here as nothing; they are not tried as a
        // date.
        return seconds ? sensible(static_cast<double>(*seconds)) : std::nullopt;
    }
    if (value.empty() || !may_be_date(value)) return std::nullopt;
    const std::time_t when = curl_getdate(std::string(value).c_str(), nullptr);
    if (when == -1) return std::nullopt;
    // A date two minutes gone gives -120, raised to 0. Left negative, sensible would drop it and
    // hinted_wait would turn to the body.
    return sensible(std::max(0.0, std::difftime(when, now)));
}

std::optional<double> detail::retry_in_seconds(std::string_view body) {
    const auto document = util::read_json(body);
    if (!document || !document->is_object()) return std::nullopt;
    const auto member = document->find("retryInSeconds");
    if (member == document->end() || !member->is_number()) return std::nullopt;
    return sensible(member->get<double>());
}

std::optional<double> hinted_wait(const Headers& headers, std::string_view body, std::time_t now) {
    if (const auto seconds = retry_after_seconds(header_value(headers, "Retry-After"), now)) return seconds;
    return detail::retry_in_seconds(body);
}

}  // namespace kestrix::service
