#pragma once
// Reading the service's JSON documents. Integers and floating-point numbers
// stay apart (their texts differ), and members are read in one of four ways:
// required (relied on), present (util/presence.hpp), exists (null when
// missing), or a special test written where it is used.

#include <string>
#include <string_view>

#include "util/errors.hpp"
#include "util/json.hpp"

namespace kestrix::service {

// A document the service sent that cannot be used: no JSON, or a required
// member missing or of another kind.
class DocumentError : public Failure {
public:
    using Failure::Failure;
    const char* kind() const noexcept override { return "DocumentError"; }
};

// Parses an answer that should be JSON. `what` names it in the failure
// (for example the URL). An empty text is no JSON either.
Json parse_document(std::string_view text, std::string_view what);

// The member, which must be there (any value, null included).
const Json& required(const Json& object, std::string_view key);

// The member's value when it is there, else null.
const Json& exists(const Json& object, std::string_view key);

// The member as text, which must be there and be a text.
std::string required_text(const Json& object, std::string_view key);

}  // namespace kestrix::service
