#include "csv/coordinates.hpp"

#include <cmath>
#include <stdexcept>

#include "util/number_text.hpp"

namespace kestrix::csv {

namespace {

constexpr std::size_t DECIMALS = 6;

}  // namespace

std::string trunc6(double x) {
    double k = std::floor(x * 1000000.0);
    if (!std::isfinite(k)) throw std::out_of_range("no coordinate text for " + util::number_text(x));
    if (k == 0.0) k = 0.0;  // no sign for a zero
    // The whole k's exact digits, however large; the point goes in by hand.
    std::string digits = util::fixed_point_text(k, 0);
    std::string sign;
    if (!digits.empty() && digits.front() == '-') {
        sign = "-";
        digits.erase(0, 1);
    }
    if (digits.size() <= DECIMALS) digits.insert(0, DECIMALS + 1 - digits.size(), '0');
    digits.insert(digits.size() - DECIMALS, 1, '.');
    return sign + digits;
}

}  // namespace kestrix::csv
