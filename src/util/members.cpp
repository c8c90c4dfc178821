/*
 * Looks members up in JSON objects and turns a failed lookup into a DocumentError whose text says
 * where it happened. The checked readers build on one another: required finds the member, then
 * number_value or required_text tests its kind. Apart from texts, which are copied, results are
 * references into the caller's document or to one shared null.
 */
#include "util/members.hpp"

#include <fmt/format.h>

#include "util/errors.hpp"
#include "util/number_text.hpp"

namespace kestrix::util {

namespace {

// The static null outlives every call, so exists can hand out a reference to it.
const Json& null_value() {
    static const Json null;
    return null;
}

// "Activity 5: " when the activity is known.
std::string activity_prefix(const Source& source) {
    return source.activity_id ? fmt::format("Activity {}: ", value_text(*source.activity_id)) : "";
}

// " in its details" when the document is named.
std::string document_suffix(const Source& source) {
    return source.document.empty() ? "" : fmt::format(" in its {}", source.document);
}

[[noreturn]] void missing(const Json& object, std::string_view key, const Source& source) {
    // A known source decides the wording, even when the value is no object at all: activity 5,
    // document "details" and key "x" give: Activity 5: no member "x" in its details. Only without
    // a source is a wrong kind told apart from a lacking key.
    if (source.activity_id || !source.document.empty()) {
        throw DocumentError(
            fmt::format("{}no member \"{}\"{}", activity_prefix(source), key, document_suffix(source)));
    }
    if (!object.is_object()) {
        throw DocumentError(
            fmt::format("expected an object holding \"{}\", got {}", key, object.type_name()));
    }
    throw DocumentError(fmt::format("a document lacks the member \"{}\"", key));
}

[[noreturn]] void of_another_kind(const Json& value, std::string_view key, const Source& source,
                                  std::string_view wanted) {
    throw DocumentError(fmt::format("{}the member \"{}\"{} is {}, not {}", activity_prefix(source), key,
                                    document_suffix(source), value.type_name(), wanted));
}

}  // namespace

const Json& required(const Json& object, std::string_view key, const Source& source) {
    if (object.is_object()) {
        const auto member = object.find(key);
        if (member != object.end()) return *member;
    }
    missing(object, key, source);
}

// A stored null and a missing key look the same to the caller.
const Json& exists(const Json& object, std::string_view key) {
    if (!object.is_object()) return null_value();
    const auto member = object.find(key);
    return member == object.end() ? null_value() : *member;
}

std::string required_text(const Json& object, std::string_view key, const Source& source) {
    const Json& value = required(object, key, source);
    if (!value.is_string()) of_another_kind(value, key, source, "a text");
    return value.get<std::string>();
}

const Json& number_value(const Json& value, std::string_view key, const Source& source) {
    if (!value.is_number()) of_another_kind(value, key, source, "a number");
    return value;
}

const Json& required_number(const Json& object, std::string_view key, const Source& source) {
    return number_value(required(object, key, source), key, source);
}

}  // namespace kestrix::util
