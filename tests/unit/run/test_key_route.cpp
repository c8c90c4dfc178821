#include <gtest/gtest.h>

#include <unistd.h>
#include <filesystem>
#include <fstream>

#include "../temp_folder.hpp"
#include "run/key_route.hpp"
#include "util/errors.hpp"

namespace kestrix::run {
namespace {

namespace fs = std::filesystem;

TEST(MixedWaysRefusal, AUserNameOrPasswordBesideAKeyIsAUsageError) {
    Args args;
    EXPECT_FALSE(mixed_ways_refusal(args, "kestrix"));
    for (const auto field : {&Args::username, &Args::password, &Args::ticket}) {
        Args mixed;
        mixed.*field = "";
        const auto refused = mixed_ways_refusal(mixed, "kx");
        ASSERT_TRUE(refused);
        EXPECT_EQ(refused->status, 2);
        EXPECT_EQ(refused->out, "");
        EXPECT_TRUE(refused->err.starts_with("usage: kx [-h]")) << refused->err;
        EXPECT_TRUE(refused->err.ends_with(
            "kx: error: an API key and --username/--password/--ticket are two ways in; "
            "choose one way\n"))
            << refused->err;
    }
}

TEST(WithKeyRouteDefaults, PaceOfASecondAndOnlyNewUnlessChosen) {
    struct Case {
        std::optional<double> pace;
        std::optional<bool> only_new;
        double want_pace;
        bool want_only_new;
    };
    for (const Case& c : {Case{std::nullopt, std::nullopt, 1.0, true}, Case{0.0, std::nullopt, 0.0, true},
                          Case{2.5, false, 2.5, false}, Case{std::nullopt, true, 1.0, true}}) {
        Args args;
        args.pace = c.pace;
        args.only_new = c.only_new;
        const Args run = with_key_route_defaults(args);
        EXPECT_EQ(run.pace, c.want_pace);
        EXPECT_EQ(run.only_new, c.want_only_new);
        EXPECT_EQ(run.keep_going, true);
    }
}

TEST(WithKeyRouteDefaults, KeepsGoingPastFailedActivitiesWhileThePasswordRouteStops) {
    EXPECT_EQ(with_key_route_defaults(Args{}).keep_going, true);
    EXPECT_EQ(Args{}.keep_going, std::nullopt);  // the password route ends at the first failure
}

TEST(UnfillableColumnsNote, NamesTheTemplatesColumnsTheKeyRouteLeavesEmpty) {
    const testing_support::TempFolder temp("note");
    const fs::path& dir = temp.path();
    const auto with = [&](const std::string& text) {
        const fs::path path = dir / "template.properties";
        std::ofstream(path, std::ios::binary) << text;
        return unfillable_columns_note(path.string());
    };
    EXPECT_EQ(with("id=Id\nhrZone2Low=Z2 low\ndevice=Device\nhrZone2Seconds=Z2\n"),
              "With the API key these columns stay empty: device, hrZone2Low");
    EXPECT_EQ(with("id=Id\nhrZone1Seconds=Z1\n"), std::nullopt);
    EXPECT_EQ(unfillable_columns_note((dir / "missing.properties").string()), std::nullopt);
}

TEST(UnfillableColumnsNote, NamesTheColumnsOnlyTheDetailsFillUnlessTheRunFetchesThem) {
    const testing_support::TempFolder temp("details-note");
    const fs::path path = temp.path() / "template.properties";
    const std::string details_line =
        "Only the activity details fill these columns: averageMovingSpeedPace, tz; --with-details fills "
        "them at a second request per activity";
    const struct {
        const char* template_text;
        bool details_fetched;
        std::optional<std::string> note;
    } cases[] = {
        {"id=Id\ntz=Zone\naverageMovingSpeedPace=Pace\n", false, details_line},
        {"id=Id\ntz=Zone\naverageMovingSpeedPace=Pace\n", true, std::nullopt},
        {"device=Device\ntz=Zone\naverageMovingSpeedPace=Pace\n", false,
         "With the API key these columns stay empty: device\n" + details_line},
        {"device=Device\ntz=Zone\naverageMovingSpeedPace=Pace\n", true,
         "With the API key these columns stay empty: device"},
        {"id=Id\naverageSpeedPace=Pace\nlocationName=Where\n", false, std::nullopt},
    };
    for (const auto& c : cases) {
        std::ofstream(path, std::ios::binary) << c.template_text;
        EXPECT_EQ(unfillable_columns_note(path.string(), c.details_fetched), c.note)
            << c.template_text << c.details_fetched;
    }
}

}  // namespace
}  // namespace kestrix::run
