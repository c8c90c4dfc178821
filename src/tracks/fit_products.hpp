#pragma once
// The device's name as the service shows it, from the FIT file_id's maker and
// product numbers.

#include <cstdint>
#include <optional>
#include <string>

namespace kestrix::tracks {

// "Forerunner 945" for Garmin's (maker 1) product 3113; a Garmin product the
// table does not know, or a maker it does not know, gives the product number's
// digits, as the service writes them; another known maker gives its name
// ("Wahoo Fitness" for 32), since the profile lists no products of theirs;
// "" when the file names neither.
std::string product_name(std::optional<std::uint16_t> manufacturer, std::optional<std::uint16_t> product);

}  // namespace kestrix::tracks
