#include "store/written_form.hpp"

#include <cstdint>

#include <fmt/format.h>

#include "util/number_text.hpp"
#include "util/utf8.hpp"

namespace kestrix::store {

namespace {

constexpr std::int32_t REPLACEMENT_CHARACTER = 0xFFFD;

// True for a byte that stands for itself inside a written string.
bool plain(char c) {
    return c >= 0x20 && c < 0x7F && c != '"' && c != '\\';
}

void append_string(std::string& out, const std::string& text) {
    out += '"';
    for (std::size_t i = 0; i < text.size();) {
        // A run of plain bytes, such as a whole id, goes in one piece.
        const std::size_t run = i;
        while (i < text.size() && plain(text[i])) ++i;
        out.append(text, run, i - run);
        if (i == text.size()) break;
        // Document texts are well-formed; a stray ill-formed byte is written
        // as the replacement character rather than as a made-up one.
        const std::int32_t point = util::next_code_point(text, i);
        const auto c = static_cast<char32_t>(point < 0 ? REPLACEMENT_CHARACTER : point);
        switch (c) {
            case '"':
                out += "\\\"";
                break;
            case '\\':
                out += "\\\\";
                break;
            case '\n':
                out += "\\n";
                break;
            case '\r':
                out += "\\r";
                break;
            case '\t':
                out += "\\t";
                break;
            case '\b':
                out += "\\b";
                break;
            case '\f':
                out += "\\f";
                break;
            default:
                if (c >= 0x20 && c < 0x7F) {
                    out += static_cast<char>(c);
                } else if (c < 0x10000) {
                    out += fmt::format("\\u{:04x}", static_cast<unsigned>(c));
                } else {
                    const char32_t v = c - 0x10000;
                    out += fmt::format("\\u{:04x}\\u{:04x}", static_cast<unsigned>(0xD800 + (v >> 10)),
                                       static_cast<unsigned>(0xDC00 + (v & 0x3FF)));
                }
        }
    }
    out += '"';
}

void append(std::string& out, const Json& value) {
    switch (value.type()) {
        case Json::value_t::object: {
            out += '{';
            bool first = true;
            for (const auto& [key, member] : value.items()) {
                if (!first) out += ", ";
                first = false;
                append_string(out, key);
                out += ": ";
                append(out, member);
            }
            out += '}';
            break;
        }
        case Json::value_t::array: {
            out += '[';
            bool first = true;
            for (const auto& element : value) {
                if (!first) out += ", ";
                first = false;
                append(out, element);
            }
            out += ']';
            break;
        }
        case Json::value_t::string:
            append_string(out, value.get_ref<const std::string&>());
            break;
        case Json::value_t::boolean:
            out += value.get<bool>() ? "true" : "false";
            break;
        case Json::value_t::number_integer:
        case Json::value_t::number_unsigned:
        case Json::value_t::number_float:
            out += util::number_text(value);
            break;
        default:
            out += "null";
            break;
    }
}

}  // namespace

std::string written_form(const Json& value) {
    std::string out;
    append(out, value);
    return out;
}

}  // namespace kestrix::store
