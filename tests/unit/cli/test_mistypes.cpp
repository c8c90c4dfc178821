#include <gtest/gtest.h>

#include <string>
#include <variant>
#include <vector>

#include "cli/cli.hpp"
#include "cli/options.hpp"

namespace kestrix::cli {
namespace {

ParseExit ended(std::vector<std::string> words) {
    words.insert(words.begin(), "/opt/bin/kestrix");
    auto result = parse_command_line(words, "./d", "/t.properties");
    if (auto* exit = std::get_if<ParseExit>(&result)) return *exit;
    ADD_FAILURE() << "parse did not end the program";
    return {};
}

struct MistypeCase {
    std::vector<std::string> words;
    std::string error;        // the error line's problem, as without suggestions
    std::string suggestions;  // the lines after the error line
};

TEST(MistypedOptions, GetTheClosestOptionAfterTheUnchangedErrorLine) {
    const std::vector<MistypeCase> cases = {
        {{"--verbosty"},
         "unrecognized arguments: --verbosty",
         "kestrix: --verbosty: did you mean '--verbosity'?\n"},
        {{"--verbosityy"},
         "unrecognized arguments: --verbosityy",
         "kestrix: --verbosityy: did you mean '--verbosity'?\n"},
        {{"--frmat", "tcx"},
         "unrecognized arguments: --frmat tcx",
         "kestrix: --frmat: did you mean '--format'?\n"},
        {{"--fromat=tcx"},
         "unrecognized arguments: --fromat=tcx",
         "kestrix: --fromat=tcx: did you mean '--format'?\n"},
        {{"--sign_out"},
         "unrecognized arguments: --sign_out",
         "kestrix: --sign_out: did you mean '--sign-out'?\n"},
        {{"--start-activity-no", "2"},
         "unrecognized arguments: --start-activity-no 2",
         "kestrix: --start-activity-no: did you mean '--start_activity_no'?\n"},
        {{"--dsec"}, "unrecognized arguments: --dsec", "kestrix: --dsec: did you mean '--desc'?\n"},
        {{"--list-colums"},
         "unrecognized arguments: --list-colums",
         "kestrix: --list-colums: did you mean '--list-columns'?\n"},
        {{"--usrname", "me", "--pasword", "pw"},
         "unrecognized arguments: --usrname me --pasword pw",
         "kestrix: --usrname: did you mean '--username'?\nkestrix: --pasword: did you mean '--password'?\n"},
        // Nothing close, no dashes, or not a long option: the error line alone.
        {{"--bogus"}, "unrecognized arguments: --bogus", ""},
        {{"--xyzzy-plugh"}, "unrecognized arguments: --xyzzy-plugh", ""},
        {{"verbosity"}, "unrecognized arguments: verbosity", ""},
        {{"-x"}, "unrecognized arguments: -x", ""},
        {{"--", "--verbosty"}, "unrecognized arguments: --verbosty", ""},
    };
    for (const auto& c : cases) {
        const ParseExit exit = ended(c.words);
        EXPECT_EQ(exit.status, 2) << testing::PrintToString(c.words);
        EXPECT_EQ(exit.out, "");
        EXPECT_TRUE(exit.err.starts_with("usage: kestrix [-h] [--version]")) << exit.err;
        EXPECT_TRUE(exit.err.ends_with("\nkestrix: error: " + c.error + "\n" + c.suggestions))
            << testing::PrintToString(c.words) << "\n"
            << exit.err;
    }
}

TEST(MistypedOptions, OtherErrorsGetNoSuggestion) {
    for (const std::vector<std::string>& words :
         {std::vector<std::string>{"-f", "gxp"}, {"--d", "x"}, {"-c"}, {"--unzip=yes"}}) {
        const ParseExit exit = ended(words);
        EXPECT_EQ(exit.status, 2);
        EXPECT_EQ(exit.err.find("did you mean"), std::string::npos) << exit.err;
    }
}

struct ClosestCase {
    std::string mistyped;
    std::string meant;  // "" for none
};

TEST(ClosestOption, AllowsMoreEditsForLongerNames) {
    const std::vector<ClosestCase> cases = {
        {"--hlp", "--help"},            // one letter dropped
        {"--hepl", "--help"},           // two neighbours swapped
        {"--hxlx", ""},                 // two edits in a short name
        {"--verbsoty", "--verbosity"},  // two edits in a longer name
        {"--verbxxxxx", ""},
        {"--keepgoing", "--keep-going"},
        {"--with_detail", "--with-details"},
        {"--originaltiem", "--originaltime"},
        {"--dry", ""},  // a beginning, but of no name within one edit
        {"-verbosity", ""},
        {"--", ""},
    };
    for (const auto& c : cases) {
        const Option* meant = closest_option(c.mistyped);
        EXPECT_EQ(meant ? std::string(meant->long_name) : "", c.meant) << c.mistyped;
    }
}

TEST(ListColumns, IsAFlagReachedFromThreeLetters) {
    for (const std::string spelled : {"--list-columns", "--li", "--lis", "--list-col"}) {
        auto result = parse_command_line({"kestrix", spelled}, "./d", "/t");
        ASSERT_TRUE(std::holds_alternative<Args>(result)) << spelled;
        EXPECT_TRUE(std::get<Args>(result).list_columns) << spelled;
    }
    EXPECT_FALSE(std::get<Args>(parse_command_line({"kestrix"}, "./d", "/t")).list_columns);
    // "--l" stays --logpath, as it always was.
    auto logpath = parse_command_line({"kestrix", "--l", "logs"}, "./d", "/t");
    ASSERT_TRUE(std::holds_alternative<Args>(logpath));
    EXPECT_EQ(std::get<Args>(logpath).logpath, "logs");
}

TEST(ListColumns, TakesNoBeginningOfAnotherOption) {
    const Option* list_columns = nullptr;
    for (const auto& option : options())
        if (option.long_name == "--list-columns") list_columns = &option;
    ASSERT_NE(list_columns, nullptr);
    for (const auto& option : options()) {
        if (&option == list_columns) continue;
        for (std::size_t size = 3; size <= option.long_name.size(); ++size) {
            const std::string_view prefix = option.long_name.substr(0, size);
            for (const Option* found : abbreviated(prefix)) EXPECT_NE(found, list_columns) << prefix;
        }
    }
}

}  // namespace
}  // namespace kestrix::cli
