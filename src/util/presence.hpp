#pragma once
// Presence tests over JSON documents and maps, for data whose sender writes
// null, 0, false or "" for a value it does not have: all of these, and empty
// arrays and objects, count as absent exactly like a missing key.

#include <concepts>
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

}  // namespace kestrix::util
