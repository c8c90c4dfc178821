#include "util/json_reader.hpp"

#include <cstdint>
#include <functional>
#include <string>
#include <unordered_set>
#include <utility>

#include <simdjson.h>

namespace kestrix::util {

namespace {

constexpr std::string_view UTF8_BOM = "\xEF\xBB\xBF";

// Builds Json values from simdjson's document in place, so that no subtree
// is copied. Recursion is bounded by the parser's depth limit.
class Converter {
public:
    explicit Converter(MemberFilter keep) : keep_(keep) {}

    // level: how deep the element lies, the top-level value being at 1.
    void build(simdjson::dom::element element, Json& slot, std::size_t level) {
        switch (element.type()) {
            case simdjson::dom::element_type::ARRAY: {
                const simdjson::dom::array array = element.get_array().value_unsafe();
                slot = Json::array();
                auto& elements = slot.get_ref<Json::array_t&>();
                elements.reserve(array.size());
                for (const simdjson::dom::element child : array) {
                    elements.emplace_back();
                    build(child, elements.back(), level + 1);
                }
                break;
            }
            case simdjson::dom::element_type::OBJECT: {
                const simdjson::dom::object object = element.get_object().value_unsafe();
                slot = Json::object();
                auto& members = slot.get_ref<Json::object_t&>();
                // The names seen so far, so that an object of many members
                // costs no comparison of each name with every earlier one.
                std::unordered_set<std::string_view> seen;
                for (const auto [key, value] : object) {
                    if (keep_ != nullptr && !keep_(level, key)) continue;
                    if (seen.insert(key).second) {
                        members.emplace_back(std::string(key), nullptr);
                        build(value, members.back().second, level + 1);
                    } else {
                        build(value, member_slot(members, key), level + 1);
                    }
                }
                break;
            }
            case simdjson::dom::element_type::INT64: {
                const std::int64_t number = element.get_int64().value_unsafe();
                if (number < 0) {
                    slot = number;
                } else {
                    // simdjson reads "-0" as the integer 0 too.
                    read_integer_zero_ |= number == 0;
                    slot = static_cast<std::uint64_t>(number);
                }
                break;
            }
            case simdjson::dom::element_type::UINT64:
                slot = element.get_uint64().value_unsafe();
                break;
            case simdjson::dom::element_type::DOUBLE:
                slot = element.get_double().value_unsafe();
                break;
            case simdjson::dom::element_type::STRING:
                slot = std::string(element.get_string().value_unsafe());
                break;
            case simdjson::dom::element_type::BOOL:
                slot = element.get_bool().value_unsafe();
                break;
            case simdjson::dom::element_type::NULL_VALUE:
                slot = nullptr;
                break;
        }
    }

    bool read_integer_zero() const { return read_integer_zero_; }

private:
    // Of repeated names, the first keeps its place and the last its value.
    static Json& member_slot(Json::object_t& members, std::string_view key) {
        for (auto& member : members) {
            if (member.first == key) return member.second;
        }
        members.emplace_back(std::string(key), nullptr);
        return members.back().second;
    }

    MemberFilter keep_;
    bool read_integer_zero_ = false;
};

// Whether the text may hold the number -0, which is a signed integer where
// simdjson gives an unsigned one. A text in a string can look the same; that
// only costs a second reading.
bool may_hold_minus_zero(std::string_view text) {
    constexpr std::string_view before = " \t\n\r[,:";
    constexpr std::string_view after = " \t\n\r,]}";
    for (std::size_t at = text.find("-0"); at != std::string_view::npos; at = text.find("-0", at + 2)) {
        const bool starts = at == 0 || before.find(text[at - 1]) != std::string_view::npos;
        const bool ends = at + 2 == text.size() || after.find(text[at + 2]) != std::string_view::npos;
        if (starts && ends) return true;
    }
    return false;
}

// Raised by the fallback's callback to stop at once at a value nested too deep.
struct TooDeep {};

// nlohmann's own parser, for the few texts that simdjson refuses or reads
// differently: integers beyond 64 bits (floating-point for nlohmann) and -0.
// It refuses the same depths and drops the same members.
std::optional<Json> read_with_nlohmann(std::string_view text, MemberFilter keep) {
    const Json::parser_callback_t callback = [keep](int depth, Json::parse_event_t event, Json& parsed) {
        switch (event) {
            case Json::parse_event_t::object_start:
            case Json::parse_event_t::array_start:
            case Json::parse_event_t::value:
                // depth counts the containers around the value.
                if (static_cast<std::size_t>(depth) >= JSON_MAX_DEPTH) throw TooDeep{};
                return true;
            case Json::parse_event_t::key:
                return keep == nullptr ||
                       keep(static_cast<std::size_t>(depth), parsed.get_ref<const std::string&>());
            default:
                return true;
        }
    };
    try {
        Json document = Json::parse(text, callback, false);
        if (document.is_discarded()) return std::nullopt;
        return document;
    } catch (const TooDeep&) {
        return std::nullopt;
    }
}

}  // namespace

std::optional<Json> read_json(std::string_view text, MemberFilter keep) {
    // One parser for the whole run keeps its buffers from one document to the next.
    thread_local simdjson::dom::parser parser;
    thread_local const bool allocated =
        parser.allocate(simdjson::dom::MINIMAL_DOCUMENT_CAPACITY, JSON_MAX_DEPTH) == simdjson::SUCCESS;
    if (!allocated) return read_with_nlohmann(text, keep);

    // nlohmann skips a byte-order mark at the very start; simdjson does not.
    const std::string_view body = text.starts_with(UTF8_BOM) ? text.substr(UTF8_BOM.size()) : text;
    simdjson::dom::element root;
    const simdjson::error_code error = parser.parse(body.data(), body.size()).get(root);
    if (error == simdjson::DEPTH_ERROR) return std::nullopt;
    if (error != simdjson::SUCCESS) return read_with_nlohmann(text, keep);

    Converter converter(keep);
    Json document;
    converter.build(root, document, 1);
    if (converter.read_integer_zero() && may_hold_minus_zero(body)) return read_with_nlohmann(text, keep);
    return document;
}

}  // namespace kestrix::util
