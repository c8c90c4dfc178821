#include "util/exact_decimal.hpp"

#include <algorithm>
#include <array>
#include <bit>
#include <charconv>
#include <cmath>
#include <cstdint>

#include "util/number_text.hpp"

namespace kestrix::util {

namespace {

// The most binary places whose fraction, times ten, still fits 64 bits.
constexpr int MOST_SHORT_PLACES = 60;

// 10^k for k up to 19.
constexpr std::array<std::uint64_t, 20> POWERS_OF_TEN = [] {
    std::array<std::uint64_t, 20> powers{};
    std::uint64_t power = 1;
    for (auto& p : powers) {
        p = power;
        power *= 10;
    }
    return powers;
}();

// The expansion of m / 2^q (q <= MOST_SHORT_PLACES, m odd or q == 0) in 64-bit
// integers: the whole part's digits, then as many digits at a time as the
// fraction times 10^k keeps within 64 bits, carried over the binary point. A
// fraction of q binary places has exactly q decimal ones, the last a 5, so the
// zeros that the last step writes past it are dropped. Positions (k / 2^31)
// and altitudes take this way.
void short_expansion(std::string& out, std::uint64_t m, int q, bool negative) {
    const std::uint64_t mask = (std::uint64_t{1} << q) - 1;
    // The most digits a step: 10^k < 2^(64 - q), since the fraction is below 2^q.
    std::size_t step = 1;
    while (q > 0 && step + 1 < POWERS_OF_TEN.size() && POWERS_OF_TEN[step + 1] >> (64 - q) == 0) ++step;
    std::array<char, 24 + MOST_SHORT_PLACES + 20> text{};
    char* at = text.data();
    if (negative) *at++ = '-';
    at = std::to_chars(at, text.data() + text.size(), m >> q).ptr;
    *at++ = '.';
    std::uint64_t fraction = m & mask;
    if (fraction == 0) *at++ = '0';
    while (fraction != 0) {
        fraction *= POWERS_OF_TEN[step];
        std::uint64_t digits = fraction >> q;
        fraction &= mask;
        for (std::size_t i = step; i-- > 0;) {
            at[i] = static_cast<char>('0' + digits % 10);
            digits /= 10;
        }
        at += step;
    }
    while (at[-1] == '0' && at[-2] != '.') --at;
    out.append(text.data(), at);
}

}  // namespace

void append_exact_decimal(std::string& out, double value) {
    if (append_non_finite(out, value)) return;
    // value = m * 2^binary, from the bits; trailing zero bits dropped while binary < 0.
    const auto bits = std::bit_cast<std::uint64_t>(value);
    const auto biased = static_cast<int>((bits >> 52) & 0x7FF);
    std::uint64_t m = bits & ((std::uint64_t{1} << 52) - 1);
    int binary = -1074;
    if (biased != 0) {
        m |= std::uint64_t{1} << 52;
        binary = biased - 1075;
    }
    if (m == 0) binary = 0;
    if (binary < 0) {
        const int zeros = std::min(std::countr_zero(m), -binary);
        m >>= zeros;
        binary += zeros;
    }
    if (binary <= 0 && -binary <= MOST_SHORT_PLACES) {
        short_expansion(out, m, -binary, std::signbit(value));
        return;
    }

    int exponent = 0;
    std::frexp(std::fabs(value), &exponent);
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
