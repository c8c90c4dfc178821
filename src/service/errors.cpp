#include "service/errors.hpp"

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

HttpError::HttpError(long status, std::string reason, Headers headers, Origin where)
    : Failure("HTTP Error " + std::to_string(status) + ": " + reason, where),
      status_(status),
      reason_(std::move(reason)),
      headers_(std::move(headers)) {}

}  // namespace kestrix::service
