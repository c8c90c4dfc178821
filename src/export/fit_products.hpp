#pragma once
// Display names of common Garmin devices by their FIT product number.

#include <cstdint>
#include <optional>
#include <string>

namespace kestrix::exporter {

// "Forerunner 945" for 3113; the number's digits for a product the table
// does not know, "" for none.
std::string product_name(std::optional<std::uint16_t> product);

}  // namespace kestrix::exporter
