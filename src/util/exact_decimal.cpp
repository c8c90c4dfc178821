#include "util/exact_decimal.hpp"

#include <algorithm>
#include <array>
#include <charconv>
#include <cmath>

namespace kestrix::util {

std::string exact_decimal(double value) {
    if (std::isnan(value)) return "nan";
    if (std::isinf(value)) return value < 0 ? "-inf" : "inf";
    int exponent = 0;
    std::frexp(value, &exponent);
    // A double is a 53-bit integer times 2^(exponent - 53): that many binary
    // places, and as many decimal ones, make the expansion exact.
    const int places = std::max(1, 53 - exponent);
    // 1074 places below the point at most, 309 digits above it.
    std::array<char, 1500> buffer{};
    const auto [end, error] =
        std::to_chars(buffer.data(), buffer.data() + buffer.size(), value, std::chars_format::fixed, places);
    std::string text(buffer.data(), error == std::errc{} ? end : buffer.data());
    const auto point = text.find('.');
    if (point == std::string::npos) return text + ".0";
    std::size_t last = text.find_last_not_of('0');
    if (last == point) ++last;
    text.resize(last + 1);
    return text;
}

}  // namespace kestrix::util
