#pragma once
// Reading the members of JSON documents: a member that must be there, one
// that may be missing, and values that must be of one kind. Every failure is
// a DocumentError that names the member.

#include <string>
#include <string_view>

#include "util/json.hpp"

namespace kestrix::util {

// Where a member is read, for the failure's message: the document's name
// ("summary", "details", "activityType") and the activity it belongs to.
// Either may be left out.
struct Source {
    std::string_view document;
    const Json* activity_id = nullptr;
};

// The member, which must be there (any value, null included). The message is
// made only on failure, since every CSV row reads a dozen of these.
const Json& required(const Json& object, std::string_view key, const Source& source = {});

// The member's value when it is there, else null.
const Json& exists(const Json& object, std::string_view key);

// The member as text, which must be there and be a text.
std::string required_text(const Json& object, std::string_view key, const Source& source = {});

// The value read from the member `key`, which must be a number.
const Json& number_value(const Json& value, std::string_view key, const Source& source = {});

// The member, which must be there and be a number.
const Json& required_number(const Json& object, std::string_view key, const Source& source = {});

}  // namespace kestrix::util
