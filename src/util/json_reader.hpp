#pragma once
// Reads JSON text into the program's Json values, several times faster than
// nlohmann's own parser: a run reads some hundred megabytes of activity
// details and list pages, and parsing them was the largest part of its own
// work. It accepts exactly the texts nlohmann accepts and gives the same
// values: a leading UTF-8 byte-order mark is skipped, a whole number without
// sign is unsigned, one with a minus is signed, one out of 64-bit range or
// written with a fraction or exponent is floating-point, and of repeated
// member names the first keeps its place and the last its value.

#include <cstddef>
#include <optional>
#include <string_view>

#include "util/json.hpp"

namespace kestrix::util {

// Says whether the member named `key` of an object at `depth` is kept: the
// top-level value is at depth 1, an object inside a top-level array at 2. A
// dropped member's value is still checked, but never built.
using MemberFilter = bool (*)(std::size_t depth, std::string_view key);

// The value of the JSON text, or nothing when the text is not JSON.
std::optional<Json> read_json(std::string_view text, MemberFilter keep = nullptr);

}  // namespace kestrix::util
