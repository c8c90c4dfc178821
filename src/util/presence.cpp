/*
 * Decides whether a JSON value counts as empty, and from that whether a record holds anything
 * useful under a key. Both record tests rest on is_empty_value, so a change to its cases shifts
 * them together.
 */
#include "util/presence.hpp"

namespace kestrix::util {

bool is_empty_value(const Json& value) {
    switch (value.type()) {
        case Json::value_t::null:
            return true;
        case Json::value_t::boolean:
            return !value.get<bool>();
        case Json::value_t::number_integer:
            return value.get<Json::number_integer_t>() == 0;
        case Json::value_t::number_unsigned:
            return value.get<Json::number_unsigned_t>() == 0;
        case Json::value_t::number_float:
            return value.get<double>() == 0.0;  // -0.0 too
        case Json::value_t::string:
            // Reads the text by reference, so testing a long one makes no copy.
            return value.get_ref<const Json::string_t&>().empty();
        case Json::value_t::array:
        case Json::value_t::object:
            return value.empty();
        case Json::value_t::binary:
            return value.get_binary().empty();
        case Json::value_t::discarded:
            return true;
    }
    return true;
}

bool present(std::string_view key, const Json& record) {
    if (!record.is_object()) return false;
    const auto found = record.find(key);
    return found != record.end() && !is_empty_value(*found);
}

bool absent_or_null(std::string_view key, const Json& record) {
    // Wider than null alone: a record holding 0 or "" under the key gives true as well.
    return !present(key, record);
}

}  // namespace kestrix::util
