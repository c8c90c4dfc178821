#include <gtest/gtest.h>

#include <optional>
#include <string>

#include "../fit/fit_samples.hpp"
#include "fit/reader.hpp"
#include "tracks/fit_products.hpp"
#include "tracks/fit_track.hpp"
#include "tracks/tcx_from_fit.hpp"

namespace kestrix::tracks {
namespace {

using namespace testing_support;  // NOLINT(google-build-using-namespace)

using Number = std::optional<std::uint16_t>;

TEST(ProductName, ByMakerAndProduct) {
    const struct {
        Number manufacturer;
        Number product;
        const char* name;
    } cases[] = {
        // Garmin's products by the service's family names.
        {1, 3113, "Forerunner 945"},
        {1, 3121, "Edge 530"},
        {1, 3290, "fēnix 6"},
        {1, 2337, "vívoactive HR"},
        {1, 2697, "fēnix 5"},
        {1, 3652, "Forerunner 945 LTE"},
        {1, 3077, "Forerunner 245 Music"},
        {1, 3943, "epix (Gen 2)"},
        {1, 3226, "Venu"},
        // A regional edition has its model's name.
        {1, 3441, "Forerunner 945"},
        {1, 2924, "Edge 1030"},
        // The first and the last entry of the table.
        {1, 1, "HRM1"},
        {1, 65534, "Garmin Connect"},
        // The other makers the profile numbers in garmin_product: Dynastream, its OEM number, Tacx.
        {15, 1036, "Edge 500"},
        {13, 3113, "Forerunner 945"},
        {89, 4265, "Tacx NEO Smart"},
        // A Garmin product the table does not know: its number, as the service writes it.
        {1, 9999, "9999"},
        {1, 0, "0"},
        {1, std::nullopt, ""},
        // Other makers by name, whatever their product number means to them.
        {32, 28, "Wahoo Fitness"},
        {32, 3113, "Wahoo Fitness"},
        {32, std::nullopt, "Wahoo Fitness"},
        {294, 1, "COROS"},
        {95, 1, "Stryd"},
        {123, 7, "Polar Electro"},
        {5759, 1, "ActiGraph Corp"},
        // No maker, or one the profile does not know: only the number is certain.
        {std::nullopt, 3113, "3113"},
        {std::nullopt, std::nullopt, ""},
        {9999, 3113, "3113"},
        {0, 3113, "3113"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::to_string(c.manufacturer.value_or(65535)) + "/" +
                     std::to_string(c.product.value_or(65535)));
        EXPECT_EQ(product_name(c.manufacturer, c.product), c.name);
    }
}

// The names the table had before it knew the makers stay as they were.
TEST(ProductName, TheEarlierNamesKeepTheirText) {
    const struct {
        std::uint16_t product;
        const char* name;
    } cases[] = {
        {1036, "Edge 500"},       {1169, "Edge 800"},         {1561, "Edge 510"},
        {1567, "Edge 810"},       {1765, "Forerunner 920XT"}, {2431, "Forerunner 235"},
        {2691, "Forerunner 935"}, {3076, "Forerunner 245"},   {3113, "Forerunner 945"},
        {3121, "Edge 530"},       {3122, "Edge 830"},         {3589, "Forerunner 745"},
        {4024, "Forerunner 955"}, {4315, "Forerunner 965"},
    };
    for (const auto& c : cases) EXPECT_EQ(product_name(1, c.product), c.name) << c.product;
}

TEST(TcxFromFit, TheCreatorIsNamedByMakerAndProduct) {
    fit::Reading reading = fit::read_fit(sample_run());
    ASSERT_EQ(reading.outcome, fit::Outcome::complete);
    fit::Activity activity = reading.activity;
    const TrackFacts facts{"Ride", "road_biking", TrackSport::cycling, 1781170200};
    const struct {
        Number manufacturer;
        Number product;
        const char* lines;
    } cases[] = {
        {1, 3113,
         "        <Name>Forerunner 945</Name>\n        <UnitId>3987654321</UnitId>\n"
         "        <ProductID>3113</ProductID>\n"},
        {32, 28,
         "        <Name>Wahoo Fitness</Name>\n        <UnitId>3987654321</UnitId>\n"
         "        <ProductID>28</ProductID>\n"},
        {std::nullopt, 28, "        <Name>28</Name>\n"},
    };
    for (const auto& c : cases) {
        activity.manufacturer = c.manufacturer;
        activity.product = c.product;
        const std::string tcx = tcx_from_fit(activity, facts);
        EXPECT_NE(tcx.find(c.lines), std::string::npos) << tcx.substr(tcx.find("<Creator"), 200);
    }
}

}  // namespace
}  // namespace kestrix::tracks
