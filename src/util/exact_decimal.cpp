#include "util/exact_decimal.hpp"

#include <algorithm>
#include <array>
#include <charconv>
#include <cmath>
#include <cstdint>

namespace kestrix::util {

namespace {

// The most binary places whose fraction, times ten, still fits 64 bits.
constexpr int MOST_SHORT_PLACES = 60;

// The expansion of m / 2^q (q <= MOST_SHORT_PLACES, m odd or q == 0) in 64-bit
// integers: the whole part's digits, then one digit per step as the fraction
// times ten carries over the binary point. A fraction of q binary places has
// exactly q decimal ones. Positions (k / 2^31) and altitudes take this way.
void short_expansion(std::string& out, std::uint64_t m, int q, bool negative) {
    const std::uint64_t mask = (std::uint64_t{1} << q) - 1;
    std::array<char, 24 + MOST_SHORT_PLACES> text{};
    char* at = text.data();
    if (negative) *at++ = '-';
    at = std::to_chars(at, text.data() + text.size(), m >> q).ptr;
    *at++ = '.';
    std::uint64_t fraction = m & mask;
    if (fraction == 0) *at++ = '0';
    while (fraction != 0) {
        fraction *= 10;
        *at++ = static_cast<char>('0' + (fraction >> q));
        fraction &= mask;
    }
    out.append(text.data(), at);
}

}  // namespace

void append_exact_decimal(std::string& out, double value) {
    if (std::isnan(value)) {
        out += "nan";
        return;
    }
    if (std::isinf(value)) {
        out += value < 0 ? "-inf" : "inf";
        return;
    }
    int exponent = 0;
    const double fraction = std::frexp(std::fabs(value), &exponent);
    // value = m * 2^(exponent - 53) with a 53-bit integer m; trailing zero bits dropped.
    auto m = static_cast<std::uint64_t>(std::ldexp(fraction, 53));
    int binary = exponent - 53;
    while (m != 0 && (m & 1U) == 0 && binary < 0) {
        m >>= 1U;
        ++binary;
    }
    if (m == 0) binary = 0;
    if (binary <= 0 && -binary <= MOST_SHORT_PLACES) {
        short_expansion(out, m, -binary, std::signbit(value));
        return;
    }

    // A double is a 53-bit integer times 2^(exponent - 53): that many binary
    // places, and as many decimal ones, make the expansion exact.
    const int places = std::max(1, 53 - exponent);
    // 1074 places below the point at most, 309 digits above it.
    std::array<char, 1500> buffer{};
    const auto [end, error] =
        std::to_chars(buffer.data(), buffer.data() + buffer.size(), value, std::chars_format::fixed, places);
    std::string_view text(buffer.data(),
                          error == std::errc{} ? static_cast<std::size_t>(end - buffer.data()) : 0);
    const auto point = text.find('.');
    if (point == std::string_view::npos) {
        out.append(text).append(".0");
        return;
    }
    std::size_t last = text.find_last_not_of('0');
    if (last == point) ++last;
    out.append(text.substr(0, last + 1));
}

std::string exact_decimal(double value) {
    std::string text;
    append_exact_decimal(text, value);
    return text;
}

}  // namespace kestrix::util
