#include "service/http/headers.hpp"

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

}  // namespace kestrix::service
