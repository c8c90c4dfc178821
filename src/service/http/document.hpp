#pragma once
// Reading the service's JSON documents. Integers and floating-point numbers
// stay apart (their texts differ), and members are read in one of four ways:
// required and exists (util/members.hpp), present (util/presence.hpp), or a
// special test written where it is used.

#include <string_view>

#include "util/errors.hpp"
#include "util/json.hpp"

namespace kestrix::service {

// Parses an answer that should be JSON. `what` names it in the failure
// (for example the URL). An empty text is no JSON either. Raises
// DocumentError for a text that is no JSON.
Json parse_document(std::string_view text, std::string_view what);

}  // namespace kestrix::service
