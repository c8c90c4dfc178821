#include "util/exact_decimal.hpp"

#include <algorithm>
#include <array>
#include <charconv>
#include <cmath>
#include <cstdint>

namespace kestrix::util {

namespace {

__extension__ using Wide = unsigned __int128;

// The expansion of m / 2^q as m * 5^q / 10^q in 128-bit integers, which
// covers the positions and altitudes of activity files (q up to about 35);
// false when the product does not fit.
bool short_expansion(std::uint64_t m, int q, bool negative, std::string& out) {
    Wide n = m;
    for (int i = 0; i < q; ++i) {
        if (__builtin_mul_overflow(n, Wide{5}, &n)) return false;
    }
    std::array<char, 48> digits{};
    std::size_t length = 0;
    do {
        digits[length++] = static_cast<char>('0' + static_cast<int>(n % 10));
        n /= 10;
    } while (n != 0);
    const auto places = static_cast<std::size_t>(q);
    while (length <= places) digits[length++] = '0';
    out.clear();
    if (negative) out += '-';
    for (std::size_t i = length; i-- > places;) out += digits[i];
    out += '.';
    if (places == 0) {
        out += '0';
        return true;
    }
    for (std::size_t i = places; i-- > 0;) out += digits[i];
    return true;
}

}  // namespace

std::string exact_decimal(double value) {
    if (std::isnan(value)) return "nan";
    if (std::isinf(value)) return value < 0 ? "-inf" : "inf";
    int exponent = 0;
    const double fraction = std::frexp(std::fabs(value), &exponent);
    // value = m * 2^(exponent - 53) with a 53-bit integer m; trailing zero bits dropped.
    auto m = static_cast<std::uint64_t>(std::ldexp(fraction, 53));
    int binary = exponent - 53;
    while (m != 0 && (m & 1U) == 0 && binary < 0) {
        m >>= 1U;
        ++binary;
    }
    std::string text;
    if (m != 0 && binary <= 0 && short_expansion(m, -binary, std::signbit(value), text)) return text;

    // A double is a 53-bit integer times 2^(exponent - 53): that many binary
    // places, and as many decimal ones, make the expansion exact.
    const int places = std::max(1, 53 - exponent);
    // 1074 places below the point at most, 309 digits above it.
    std::array<char, 1500> buffer{};
    const auto [end, error] =
        std::to_chars(buffer.data(), buffer.data() + buffer.size(), value, std::chars_format::fixed, places);
    text.assign(buffer.data(), error == std::errc{} ? end : buffer.data());
    const auto point = text.find('.');
    if (point == std::string::npos) return text + ".0";
    std::size_t last = text.find_last_not_of('0');
    if (last == point) ++last;
    text.resize(last + 1);
    return text;
}

}  // namespace kestrix::util
