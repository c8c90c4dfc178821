#include "export/written_form.hpp"

#include <fmt/format.h>

#include "util/number_text.hpp"

namespace kestrix::exporter {

namespace {

// The code point starting at text[i] of valid UTF-8; advances i past it.
char32_t next_code_point(const std::string& text, std::size_t& i) {
    const auto byte = [&](std::size_t at) { return static_cast<unsigned char>(text[at]); };
    const unsigned char lead = byte(i);
    if (lead < 0x80) {
        ++i;
        return lead;
    }
    const int length = lead >= 0xF0 ? 4 : lead >= 0xE0 ? 3 : 2;
    char32_t code = lead & (0x7F >> length);
    for (int k = 1; k < length && i + static_cast<std::size_t>(k) < text.size(); ++k) {
        code = (code << 6) | (byte(i + static_cast<std::size_t>(k)) & 0x3F);
    }
    i += static_cast<std::size_t>(length);
    return code;
}

// True for a byte that stands for itself inside a written string.
bool plain(char c) { return c >= 0x20 && c < 0x7F && c != '"' && c != '\\'; }

void append_string(std::string& out, const std::string& text) {
    out += '"';
    for (std::size_t i = 0; i < text.size();) {
        // A run of plain bytes, such as a whole id, goes in one piece.
        const std::size_t run = i;
        while (i < text.size() && plain(text[i])) ++i;
        out.append(text, run, i - run);
        if (i == text.size()) break;
        const char32_t c = next_code_point(text, i);
        switch (c) {
            case '"': out += "\\\""; break;
            case '\\': out += "\\\\"; break;
            case '\n': out += "\\n"; break;
            case '\r': out += "\\r"; break;
            case '\t': out += "\\t"; break;
            case '\b': out += "\\b"; break;
            case '\f': out += "\\f"; break;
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
        case Json::value_t::string: append_string(out, value.get_ref<const std::string&>()); break;
        case Json::value_t::boolean: out += value.get<bool>() ? "true" : "false"; break;
        case Json::value_t::number_integer:
        case Json::value_t::number_unsigned:
        case Json::value_t::number_float: out += util::number_text(value); break;
        default: out += "null"; break;
    }
}

}  // namespace

std::string written_form(const Json& value) {
    std::string out;
    append(out, value);
    return out;
}

}  // namespace kestrix::exporter
