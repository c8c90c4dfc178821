// The format of an original as the run holds it, which stands for the
// details' file format on the key route.

#include <gtest/gtest.h>

#include <optional>
#include <string>

#include "../fit/fit_samples.hpp"
#include "export/original_format.hpp"
#include "zip_bytes.hpp"

namespace kestrix::exporter {
namespace {

TEST(OriginalFormat, AFitFileOrTheFirstFileOfAnArchive) {
    const std::string fit = testing_support::sample_run();
    const struct {
        const char* what;
        std::string original;
        std::optional<std::string> format;
    } cases[] = {
        {"a bare FIT file", fit, "fit"},
        {"an archive of a FIT file", testing_support::zip_bytes({{"42_ACTIVITY.fit", fit}}), "fit"},
        {"an upper-case extension", testing_support::zip_bytes({{"42_ACTIVITY.FIT", fit}}), "fit"},
        {"an uploaded GPX", testing_support::zip_bytes({{"42.gpx", "<gpx/>"}}), "gpx"},
        {"an uploaded TCX in a folder", testing_support::zip_bytes({{"in/42.tcx", "<x/>"}}), "tcx"},
        {"a FIT file before its TCX", testing_support::zip_bytes({{"42.fit", fit}, {"42.tcx", "<x/>"}}),
         "fit"},
        {"a folder entry first", testing_support::zip_bytes({{"in/", ""}, {"in/42.fit", fit}}), "fit"},
        {"a member of another kind", testing_support::zip_bytes({{"42.txt", "text"}}), std::nullopt},
        {"an archive without members", testing_support::EMPTY_ZIP, std::nullopt},
        {"an archive cut short", testing_support::zip_bytes({{"42.fit", fit}}).substr(0, 40), std::nullopt},
        {"nothing (no file)", "", std::nullopt},
        {"a web page", "<html></html>", std::nullopt},
    };
    for (const auto& c : cases) EXPECT_EQ(original_format(c.original), c.format) << c.what;
}

}  // namespace
}  // namespace kestrix::exporter
