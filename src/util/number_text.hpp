#pragma once
// The one way in which numbers become text and are rounded. Every text is
// independent of the user's locale: "." as the decimal point, no grouping.
// Integers and doubles keep their kind, since their texts differ ("5" and
// "5.0").

#include <concepts>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "util/json.hpp"

namespace kestrix::util {

// Shown in console lines and log records where a value is null.
inline constexpr std::string_view NULL_TEXT = "None";

// An integer: its decimal digits, "-" before a negative value.
std::string number_text(std::int64_t value);
std::string number_text(std::uint64_t value);

template <std::integral T>
requires(!std::same_as<T, bool>) std::string number_text(T value) {
    if constexpr (std::is_signed_v<T>)
        return number_text(static_cast<std::int64_t>(value));
    else
        return number_text(static_cast<std::uint64_t>(value));
}

// A double: the shortest digits that read back as the same double, written
// positionally with at least one digit after the point when the value is 0 or
// its magnitude lies in [1e-4, 1e16) ("9.0", "0.0001", "-0.0"), and otherwise
// as digits with an exponent of at least two digits ("1e-05", "1.5e+16").
// Infinities and NaN give "inf", "-inf" and "nan".
std::string number_text(double value);

// The same texts appended to `out`, without a string of their own.
void append_number_text(std::string& out, std::int64_t value);
void append_number_text(std::string& out, std::uint64_t value);
void append_number_text(std::string& out, double value);

// Appends "nan", "inf" or "-inf" for a value that is not finite and gives
// true; gives false, appending nothing, for a finite one.
bool append_non_finite(std::string& out, double value);

template <std::integral T>
requires(!std::same_as<T, bool>) void append_number_text(std::string& out, T value) {
    if constexpr (std::is_signed_v<T>)
        append_number_text(out, static_cast<std::int64_t>(value));
    else
        append_number_text(out, static_cast<std::uint64_t>(value));
}
void append_number_text(std::string& out, bool) = delete;

// A size as the warnings of a cap give it: "64 MiB" for whole mebibytes,
// else "1000 bytes".
std::string size_text(std::uint64_t bytes);

// A JSON number by its kind. Raises std::invalid_argument for other values.
std::string number_text(const Json& value);

std::string number_text(bool) = delete;

// The text of a value as shown in console lines and log records: a text
// unchanged, a number as its number text, null as NULL_TEXT, anything else as
// compact JSON.
std::string value_text(const Json& value);

// The double nearest to the exact value of `value` rounded to `decimals`
// decimals (decimals >= 0), an exact tie going to the even digit. 2.675 gives
// 2.67, since the double nearest 2.675 lies below it; 0.125 gives 0.12.
double rounded_to_decimals(double value, int decimals);

// A double rounded as above; an integer stays the same integer. Raises
// std::invalid_argument for values that are not numbers.
Json rounded_to_decimals(const Json& value, int decimals);

template <std::integral T>
requires(!std::same_as<T, bool>) T rounded_to_decimals(T value, int /*decimals*/) {
    return value;
}

// The nearest integer, an exact tie going to the even one (2.5 gives 2).
// Raises std::out_of_range when the value is not finite or leaves the range
// of a 64-bit integer.
std::int64_t nearest_integer(double value);

// A double rounded as above; an integer stays the same integer. Raises
// std::invalid_argument for values that are not numbers.
std::int64_t nearest_integer(const Json& value);

// A whole number written as decimal digits with an optional "+" or "-" in
// front and nothing else (no blanks). A value beyond the range of long long
// is clamped to it: wherever a number this large is used, it means "no
// limit". Nothing for any other text.
std::optional<long long> parse_whole_number(std::string_view text);

// A number of 0 or more written as decimal digits with at most one "." among
// them ("2", "0.25", ".5", "3."), and nothing else: no sign, no exponent, no
// blanks. Nothing for any other text.
std::optional<double> parse_decimal_number(std::string_view text);

// The exact value rounded to `decimals` decimals (decimals >= 0), exact ties
// to the even digit, with exactly that many digits after the point and no
// point for 0 decimals; "-" before negative values even when every digit
// shown is zero (-0.4 gives "-0"). An integer is taken as the double of the
// same value.
std::string fixed_point_text(double value, int decimals);

// The same for a JSON number; raises std::invalid_argument for other values.
std::string fixed_point_text(const Json& value, int decimals);

}  // namespace kestrix::util
