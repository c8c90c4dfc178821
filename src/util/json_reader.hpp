#pragma once
// Reads JSON text into the program's Json values, exactly as nlohmann's own
// parser reads it: a leading UTF-8 byte-order mark is skipped, a whole number
// without sign is unsigned, one with a minus is signed, one out of 64-bit
// range or written with a fraction or exponent is floating-point, and of
// repeated member names the first keeps its place and the last its value.
// Unlike nlohmann's parser it refuses a text nested deeper than
// JSON_MAX_DEPTH, which no document of the service comes near and which
// would otherwise let a hostile text exhaust the stack.

#include <cstddef>
#include <optional>
#include <string_view>

#include "util/json.hpp"

namespace kestrix::util {

// The deepest level a value may lie at; the top-level value is at level 1, so
// 512 arrays nested with nothing inside are still read.
constexpr std::size_t JSON_MAX_DEPTH = 512;

// Says whether the member named `key` of an object at `depth` is kept: the
// top-level value is at depth 1, an object inside a top-level array at 2. A
// dropped member's value is still checked, but never built.
using MemberFilter = bool (*)(std::size_t depth, std::string_view key);

// The value of the JSON text, or nothing when the text is not JSON or is
// nested too deep.
std::optional<Json> read_json(std::string_view text, MemberFilter keep = nullptr);

}  // namespace kestrix::util
