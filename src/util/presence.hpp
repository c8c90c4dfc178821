#pragma once
// The presence tests every reader of a service document uses. The service
// sends null, 0, false and "" for values it does not have, so all of these,
// and empty arrays and objects, count as absent exactly like a missing member.

#include <concepts>
#include <optional>
#include <string>
#include <string_view>

#include "util/json.hpp"

namespace kestrix::util {

// True for an empty value: null, false, the integer 0, the double 0.0 or
// -0.0, "", [] and {}. Every other value (true, any other number, negative
// ones included, any non-empty text, array or object) is non-empty.
bool is_empty_value(const Json& value);

// The same rule for plain texts.
inline bool is_empty_value(std::string_view text) {
    return text.empty();
}
inline bool is_empty_value(const std::string& text) {
    return text.empty();
}

// True when record is a non-empty object holding a non-empty value under key.
// A null record, or any record that is not an object, gives false.
bool present(std::string_view key, const Json& record);

// The same test over any other map (for instance one keyed by numbers):
// true when the map holds key and its value is non-empty.
template <typename Map, typename Key>
requires(!std::same_as<Map, Json>) && requires(const Map& map, const Key& key) {
    { is_empty_value(map.find(key)->second) } -> std::same_as<bool>;
}
bool present(const Key& key, const Map& record) {
    const auto found = record.find(key);
    return found != record.end() && !is_empty_value(found->second);
}

// The negation of present: true when the record is null or empty, lacks the
// key, or holds an empty value under it.
bool absent_or_null(std::string_view key, const Json& record);

// The value under key in the object under container of details when both are
// non-empty; otherwise the summary's value under key when non-empty;
// otherwise nothing. Detail documents carry more precise values than list
// entries, so they come first.
std::optional<Json> from_activities_or_detail(std::string_view key, const Json& summary, const Json& details,
                                              std::string_view container);

}  // namespace kestrix::util
