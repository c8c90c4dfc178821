/*
 * Checks the arguments for an external program: "--" and the --args text form one word, blanks
 * included, and the CSV path follows.
 */
#include <gtest/gtest.h>

#include "app/external.hpp"

namespace kestrix::app {
namespace {

TEST(ExternalProgramArguments, ArgsJoinedToDoubleDashAsOneArgument) {
    Args args;
    args.args = "open now";
    EXPECT_EQ(external_program_arguments(args, "./out/activities.csv"),
              (std::vector<std::string>{"--open now", "./out/activities.csv"}));
    args.args = "";
    EXPECT_EQ(external_program_arguments(args, "a.csv"), (std::vector<std::string>{"--", "a.csv"}));
    // An absent text leaves the same bare "--" as an empty one.
    args.args.reset();
    EXPECT_EQ(external_program_arguments(args, "a.csv"), (std::vector<std::string>{"--", "a.csv"}));
}

}  // namespace
}  // namespace kestrix::app
