#include "util/number_text.hpp"
#include "util/ascii_text.hpp"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <limits>
#include <stdexcept>
#include <system_error>

namespace kestrix::util {

namespace {

// Room for the integer digits of the largest double, a sign and a point.
constexpr std::size_t FIXED_SPARE = 320;

void require_number(const Json& value) {
    if (!value.is_number()) throw std::invalid_argument("not a number: " + value.dump());
}

void require_decimals(int decimals) {
    if (decimals < 0) throw std::invalid_argument("negative number of decimals");
}

}  // namespace

std::string number_text(std::int64_t value) {
    std::string text;
    append_number_text(text, value);
    return text;
}

std::string number_text(std::uint64_t value) {
    std::string text;
    append_number_text(text, value);
    return text;
}

std::string number_text(double value) {
    std::string text;
    append_number_text(text, value);
    return text;
}

void append_number_text(std::string& out, std::int64_t value) {
    char buffer[24];
    out.append(buffer, std::to_chars(buffer, buffer + sizeof buffer, value).ptr);
}

void append_number_text(std::string& out, std::uint64_t value) {
    char buffer[24];
    out.append(buffer, std::to_chars(buffer, buffer + sizeof buffer, value).ptr);
}

bool append_non_finite(std::string& out, double value) {
    if (std::isnan(value)) {
        out += "nan";
        return true;
    }
    if (std::isinf(value)) {
        out += value < 0 ? "-inf" : "inf";
        return true;
    }
    return false;
}

void append_number_text(std::string& out, double value) {
    if (append_non_finite(out, value)) return;
    if (value == 0.0) {
        out += std::signbit(value) ? "-0.0" : "0.0";
        return;
    }

    // Positional for decimal exponents in [-4, 16): there the shortest
    // round-trip digits in fixed form are those of the exponent form laid out
    // (no double below 1e-4, or from 1e16 on, has its shortest digits on the
    // other side of the bound), with ".0" added to a whole number.
    if (const double magnitude = std::fabs(value); magnitude >= 1e-4 && magnitude < 1e16) {
        char fixed[48];
        char* end = std::to_chars(fixed, fixed + sizeof fixed, value, std::chars_format::fixed).ptr;
        if (std::find(fixed, end, '.') == end) {
            *end++ = '.';
            *end++ = '0';
        }
        out.append(fixed, end);
        return;
    }

    // Elsewhere the shortest digits in the form [-]d[.ddd]e±XX.
    char buffer[32];
    out.append(buffer,
               std::to_chars(buffer, buffer + sizeof buffer, value, std::chars_format::scientific).ptr);
}

std::string size_text(std::uint64_t bytes) {
    constexpr std::uint64_t MIB = std::uint64_t{1} << 20;
    if (bytes >= MIB && bytes % MIB == 0) return number_text(bytes / MIB) + " MiB";
    return number_text(bytes) + " bytes";
}

std::string number_text(const Json& value) {
    switch (value.type()) {
        case Json::value_t::number_integer:
            return number_text(value.get<std::int64_t>());
        case Json::value_t::number_unsigned:
            return number_text(value.get<std::uint64_t>());
        case Json::value_t::number_float:
            return number_text(value.get<double>());
        default:
            throw std::invalid_argument("not a number: " + value.dump());
    }
}

std::string value_text(const Json& value) {
    if (value.is_null()) return std::string(NULL_TEXT);
    if (value.is_string()) return value.get<std::string>();
    if (value.is_number()) return number_text(value);
    return value.dump();
}

std::string fixed_point_text(double value, int decimals) {
    require_decimals(decimals);
    // to_chars with a precision works from the exact binary value and breaks
    // exact ties toward the even digit, independent of the locale.
    constexpr int SHORT_DECIMALS = 40;
    if (decimals <= SHORT_DECIMALS) {  // the usual case, without a heap buffer
        char buffer[FIXED_SPARE + SHORT_DECIMALS];
        const auto result =
            std::to_chars(buffer, buffer + sizeof buffer, value, std::chars_format::fixed, decimals);
        return {buffer, result.ptr};
    }
    std::string text(FIXED_SPARE + static_cast<std::size_t>(decimals), '\0');
    const auto result =
        std::to_chars(text.data(), text.data() + text.size(), value, std::chars_format::fixed, decimals);
    if (result.ec != std::errc()) throw std::length_error("fixed-point text does not fit");
    text.resize(static_cast<std::size_t>(result.ptr - text.data()));
    return text;
}

std::string fixed_point_text(const Json& value, int decimals) {
    require_number(value);
    return fixed_point_text(value.get<double>(), decimals);
}

double rounded_to_decimals(double value, int decimals) {
    if (!std::isfinite(value)) return value;
    const std::string text = fixed_point_text(value, decimals);
    double rounded = 0.0;
    std::from_chars(text.data(), text.data() + text.size(), rounded);
    return rounded;
}

Json rounded_to_decimals(const Json& value, int decimals) {
    require_number(value);
    if (!value.is_number_float()) return value;
    return rounded_to_decimals(value.get<double>(), decimals);
}

std::int64_t nearest_integer(double value) {
    // 2^63 as a double; every double below it in magnitude that is whole fits.
    constexpr double LIMIT = 9223372036854775808.0;
    const double below = std::floor(value);
    const double fraction = value - below;  // exact: no bits are lost
    double nearest = below;
    if (fraction > 0.5 || (fraction == 0.5 && std::fmod(below, 2.0) != 0.0)) nearest = below + 1.0;
    if (!(nearest >= -LIMIT && nearest < LIMIT)) {
        throw std::out_of_range("no 64-bit integer near " + number_text(value));
    }
    return static_cast<std::int64_t>(nearest);
}

std::int64_t nearest_integer(const Json& value) {
    switch (value.type()) {
        case Json::value_t::number_integer:
            return value.get<std::int64_t>();
        case Json::value_t::number_unsigned: {
            const auto unsigned_value = value.get<std::uint64_t>();
            if (unsigned_value > static_cast<std::uint64_t>(std::numeric_limits<std::int64_t>::max())) {
                throw std::out_of_range("integer out of range: " + number_text(unsigned_value));
            }
            return static_cast<std::int64_t>(unsigned_value);
        }
        case Json::value_t::number_float:
            return nearest_integer(value.get<double>());
        default:
            throw std::invalid_argument("not a number: " + value.dump());
    }
}

std::optional<long long> parse_whole_number(std::string_view text) {
    std::string_view digits = text;
    bool negative = false;
    if (!digits.empty() && (digits.front() == '+' || digits.front() == '-')) {
        negative = digits.front() == '-';
        digits.remove_prefix(1);
    }
    if (!all_ascii_digits(digits)) return std::nullopt;
    constexpr long long limit = std::numeric_limits<long long>::max();
    long long magnitude = 0;
    for (const char c : digits) {
        const int digit = c - '0';
        if (magnitude > (limit - digit) / 10) return negative ? -limit : limit;
        magnitude = magnitude * 10 + digit;
    }
    return negative ? -magnitude : magnitude;
}

std::optional<double> parse_decimal_number(std::string_view text) {
    const auto point = text.find('.');
    const std::string_view whole = text.substr(0, point);
    const std::string_view fraction = point == std::string_view::npos ? "" : text.substr(point + 1);
    const auto all_digits = [](std::string_view part) { return part.empty() || all_ascii_digits(part); };
    if (whole.size() + fraction.size() == 0 || !all_digits(whole) || !all_digits(fraction))
        return std::nullopt;
    double value = 0;
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
    if (error != std::errc() || end != text.data() + text.size()) return std::nullopt;
    return value;
}

}  // namespace kestrix::util
