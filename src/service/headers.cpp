#include "service/headers.hpp"

#include <algorithm>
#include <cctype>

namespace kestrix::service {

bool same_header_name(std::string_view a, std::string_view b) {
    return std::equal(a.begin(), a.end(), b.begin(), b.end(), [](char x, char y) {
        return std::tolower(static_cast<unsigned char>(x)) == std::tolower(static_cast<unsigned char>(y));
    });
}

std::string header_value(const Headers& headers, std::string_view name) {
    for (const auto& [key, value] : headers) {
        if (same_header_name(key, name)) return value;
    }
    return "";
}

}  // namespace kestrix::service
