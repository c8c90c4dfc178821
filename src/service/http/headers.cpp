#include "service/http/headers.hpp"

#include <algorithm>

#include "util/ascii_text.hpp"

namespace kestrix::service {

bool same_header_name(std::string_view a, std::string_view b) {
    return util::equal_ignoring_case(a, b);
}

std::string header_value(const Headers& headers, std::string_view name) {
    for (const auto& [key, value] : headers) {
        if (same_header_name(key, name)) return value;
    }
    return "";
}

std::string basic_authorization(std::string_view user, std::string_view password) {
    static constexpr char DIGITS[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
    const std::string plain = std::string(user) + ":" + std::string(password);
    std::string line = "Authorization: Basic ";
    for (std::size_t at = 0; at < plain.size(); at += 3) {
        const std::size_t count = std::min<std::size_t>(3, plain.size() - at);
        unsigned bits = 0;
        for (std::size_t i = 0; i < 3; ++i) {
            bits = (bits << 8) | (i < count ? static_cast<unsigned char>(plain[at + i]) : 0U);
        }
        for (std::size_t i = 0; i < 4; ++i) {
            line += i <= count ? DIGITS[(bits >> (18 - 6 * i)) & 0x3F] : '=';
        }
    }
    return line;
}

}  // namespace kestrix::service
