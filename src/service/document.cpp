#include "service/document.hpp"

#include "util/json_reader.hpp"

namespace kestrix::service {

namespace {

const Json& null_value() {
    static const Json null;
    return null;
}

std::string_view kind_name(const Json& value) { return value.type_name(); }

}  // namespace

Json parse_document(std::string_view text, std::string_view what) {
    std::optional<Json> document = util::read_json(text);
    if (!document) {
        throw DocumentError("the answer from " + std::string(what) + " is not JSON" +
                            (text.empty() ? " (it is empty)" : ""));
    }
    return std::move(*document);
}

const Json& required(const Json& object, std::string_view key) {
    if (!object.is_object()) {
        throw DocumentError("expected an object holding \"" + std::string(key) + "\", got " +
                            std::string(kind_name(object)));
    }
    const auto member = object.find(key);
    if (member == object.end()) throw DocumentError("a document lacks the member \"" + std::string(key) + "\"");
    return *member;
}

const Json& exists(const Json& object, std::string_view key) {
    if (!object.is_object()) return null_value();
    const auto member = object.find(key);
    return member == object.end() ? null_value() : *member;
}

std::string required_text(const Json& object, std::string_view key) {
    const Json& value = required(object, key);
    if (!value.is_string()) {
        throw DocumentError("the member \"" + std::string(key) + "\" is " + std::string(kind_name(value)) +
                            ", not a text");
    }
    return value.get<std::string>();
}

}  // namespace kestrix::service
