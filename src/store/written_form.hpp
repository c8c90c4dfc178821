#pragma once
// The written form of an id-list document: ", " between elements and members,
// ": " after keys, no indentation and no line end, every character outside
// printable ASCII as a \uXXXX escape. Other tools read the record, so its
// bytes stay exactly this.

#include <string>

#include "util/json.hpp"

namespace kestrix::store {

std::string written_form(const Json& value);

}  // namespace kestrix::store
