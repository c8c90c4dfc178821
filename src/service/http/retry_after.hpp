#pragma once
// How long a refused request asks the program to stay away, as the answer
// says it: a Retry-After header or a `retryInSeconds` member of a JSON body.

#include <ctime>
#include <optional>
#include <string_view>

#include "service/http/headers.hpp"

namespace kestrix::service {

// Longer hints than this (a day) are taken for nonsense, not for advice.
inline constexpr double LONGEST_SENSIBLE_HINT = 24 * 60 * 60;

// The seconds a Retry-After value asks for: whole seconds ("120"), or an HTTP
// date ("Wed, 21 Oct 2026 07:28:00 GMT") less `now`, 0 for a date gone by.
// Nothing for any other text, a negative number, or more than
// LONGEST_SENSIBLE_HINT.
std::optional<double> retry_after_seconds(std::string_view value, std::time_t now);

namespace detail {
// The number `retryInSeconds` of a body that is a JSON object, under the same
// limits. Nothing for any other body.
std::optional<double> retry_in_seconds(std::string_view body);
}  // namespace detail

// The answer's hint: Retry-After when it is usable, else the body's
// retryInSeconds, else nothing.
std::optional<double> hinted_wait(const Headers& headers, std::string_view body, std::time_t now);

}  // namespace kestrix::service
