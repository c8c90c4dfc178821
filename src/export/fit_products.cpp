/*
 * Looks up a device name by product number in a fixed table and falls back to the number itself.
 */
#include "export/fit_products.hpp"

#include <algorithm>
#include <array>
#include <string_view>
#include <utility>

namespace kestrix::exporter {

namespace {

// Garmin product numbers of the FIT profile with the names the service
// shows; sorted by number.
constexpr std::array<std::pair<std::uint16_t, std::string_view>, 14> PRODUCTS = {{
    {1036, "Edge 500"},
    {1169, "Edge 800"},
    {1561, "Edge 510"},
    {1567, "Edge 810"},
    {1765, "Forerunner 920XT"},
    {2431, "Forerunner 235"},
    {2691, "Forerunner 935"},
    {3076, "Forerunner 245"},
    {3113, "Forerunner 945"},
    {3121, "Edge 530"},
    {3122, "Edge 830"},
    {3589, "Forerunner 745"},
    {4024, "Forerunner 955"},
    {4315, "Forerunner 965"},
}};

}  // namespace

std::string product_name(std::optional<std::uint16_t> product) {
    if (!product) return "";
    // Binary search, so an entry out of numeric order could be missed. It gives the first entry
    // not below the number: 3114 lands on 3121, fails the equality test and comes back as "3114",
    // while 5000 reaches the end, which must be checked before dereferencing.
    const auto it =
        std::lower_bound(PRODUCTS.begin(), PRODUCTS.end(), *product,
                         [](const auto& entry, std::uint16_t number) { return entry.first < number; });
    if (it != PRODUCTS.end() && it->first == *product) return std::string(it->second);
    return std::to_string(*product);
}

}  // namespace kestrix::exporter
