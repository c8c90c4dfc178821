/*
 * Runs sign_out on files in a temporary folder and checks both the printed lines and what remains.
 * Each test puts empty JSON objects under the names saved_sign_in_name gives, some with
 * UNUSABLE_SUFFIX, then compares the captured output.
 */
#include <gtest/gtest.h>

#include <fstream>
#include <string>

#include "../../temp_folder.hpp"
#include "service/access/way_in.hpp"
#include "service/saved/saved_sign_in.hpp"
#include "service/saved/state_folder.hpp"

namespace kestrix::service {
namespace {

class SignOutTest : public testing::Test {
protected:
    // The temporary stream closes at the end of the statement, so the file is complete before
    // sign_out looks for it.
    void put(const std::string& name) const { std::ofstream(state_.file(name)) << "{}"; }

    // The capture must be started and collected around each call, as GoogleTest permits only one
    // stdout capture at a time.
    std::string sign_out_says(const Args& args) const {
        testing::internal::CaptureStdout();
        sign_out(settings_, args, state_);
        return testing::internal::GetCapturedStdout();
    }

    // Must stay above state_: members are initialised in declaration order, and state_ takes its
    // path from this one.
    const testing_support::TempFolder temp_{"sign-out"};
    const StateFolder state_{temp_.path().string()};
    Settings settings_ = [] {
        Settings settings;
        settings.domain = "garmin.com";
        return settings;
    }();
};

// The account is named as it was typed, without the file's suffixes, whether
// the sign-in was moved aside or not.
TEST_F(SignOutTest, NamesEachAccountWithoutTheFileSuffixes) {
    put(saved_sign_in_name("garmin.cn", "bob smith") + std::string(UNUSABLE_SUFFIX));
    put(saved_sign_in_name("garmin.com", "ann@example.com"));
    put(saved_sign_in_name("garmin.com", "cy") + std::string(UNUSABLE_SUFFIX));
    EXPECT_EQ(sign_out_says(Args{}),
              "Removed the unusable saved sign-in of bob smith (garmin.cn).\n"
              "Removed the saved sign-in of ann@example.com (garmin.com).\n"
              "Removed the unusable saved sign-in of cy (garmin.com).\n");
    // The second run finds nothing, which shows that the first removed the files and did not
    // merely report them.
    EXPECT_EQ(sign_out_says(Args{}), "No saved sign-in to remove.\n");
}

TEST_F(SignOutTest, WithAUserNameOnlyThatAccountsSignInsGo) {
    put(saved_sign_in_name("garmin.com", "ann@example.com"));
    put(saved_sign_in_name("garmin.com", "ann@example.com") + std::string(UNUSABLE_SUFFIX));
    put(saved_sign_in_name("garmin.com", "cy"));
    Args args;
    args.username = "ann@example.com";
    EXPECT_EQ(sign_out_says(args),
              "Removed the saved sign-in of ann@example.com (garmin.com).\n"
              "Removed the unusable saved sign-in of ann@example.com (garmin.com).\n");
    // Comparing the whole list shows that cy's file survived and that both of ann's are gone.
    EXPECT_EQ(state_.names_starting_with(""),
              std::vector<std::string>{saved_sign_in_name("garmin.com", "cy")});
}

}  // namespace
}  // namespace kestrix::service
