#pragma once
// The coordinate text of the latitude and longitude columns.

#include <string>

namespace kestrix::csv {

// x times 1000000 (a rounded double product), rounded toward negative
// infinity to a whole k, written as k with the point six places from the
// right: 47.1234567 gives "47.123456", -122.1234567 gives "-122.123457", 8.2
// gives "8.199999" (the product is 8199999.999999999). Raises
// std::out_of_range when the product is not finite.
std::string trunc6(double x);

}  // namespace kestrix::csv
