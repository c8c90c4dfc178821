#pragma once
// The exact decimal expansion of a binary floating-point value.

#include <string>

namespace kestrix::util {

// Every digit of the value's exact decimal expansion, positionally, with at
// least one digit after the point: 41.16303957067430019378662109375 for the
// double nearest to 41.1630395706743, "147.1999969482421875" for the float
// 147.2 (widened to double, which keeps its value), "30.0", "-0.5". Infinities
// and NaN give "inf", "-inf" and "nan".
std::string exact_decimal(double value);

// The same text appended to `out`, without a string of its own.
void append_exact_decimal(std::string& out, double value);

}  // namespace kestrix::util
