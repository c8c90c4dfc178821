#include <gtest/gtest.h>

#include <sstream>

#include "app/help.hpp"
#include "app/options.hpp"

namespace kestrix::app {
namespace {

std::vector<std::string> lines_of(const std::string& text) {
    std::vector<std::string> lines;
    std::istringstream in(text);
    for (std::string line; std::getline(in, line);) lines.push_back(line);
    return lines;
}

// Help lines are wrapped, so compare texts with the line breaks folded away.
std::string folded(const std::string& text) {
    std::string out;
    std::istringstream in(text);
    // Reading by words drops line breaks and indents alike, so "a\n   b" becomes "a b" and a
    // phrase is found wherever it was wrapped.
    for (std::string word; in >> word;) out += (out.empty() ? "" : " ") + word;
    return out;
}

TEST(Help, ListsEveryOptionInOrderWithItsHelpText) {
    const std::string help = help_text("kestrix");
    const std::string flat = folded(help);
    std::size_t at = flat.find("options:");
    ASSERT_NE(at, std::string::npos);
    for (const auto& option : options()) {
        const std::size_t found = flat.find(std::string(option.long_name), at);
        ASSERT_NE(found, std::string::npos) << option.long_name;
        const std::size_t text = flat.find(folded(std::string(option.help)), found);
        EXPECT_NE(text, std::string::npos) << option.help;
        at = found;
    }
    EXPECT_NE(flat.find("-f {gpx,tcx,original,json}, --format {gpx,tcx,original,json}"), std::string::npos);
    EXPECT_NE(flat.find("--desc [DESC]"), std::string::npos);
    EXPECT_NE(flat.find("-ex FILE, --exclude FILE"), std::string::npos);
    EXPECT_NE(flat.find("-sa START_ACTIVITY_NO, --start_activity_no START_ACTIVITY_NO"), std::string::npos);
    EXPECT_NE(flat.find("Format example: {\"ids\": [\"6176888711\"]}"), std::string::npos);
}

TEST(Help, StartsWithUsageThenDescription) {
    const auto lines = lines_of(help_text("kestrix"));
    ASSERT_GT(lines.size(), 5U);
    EXPECT_TRUE(lines[0].starts_with("usage: kestrix [-h] [--version] [-v]"));
    // The first empty line ends the usage, however many lines that takes, and the description
    // comes right after it.
    const auto blank = std::find(lines.begin(), lines.end(), "");
    ASSERT_NE(blank, lines.end());
    EXPECT_EQ(*(blank + 1), "Kestrix");
}

TEST(Usage, NamesEveryOptionWithPlaceholderAndFitsTheTerminal) {
    const std::string usage = usage_text("kestrix");
    const std::string flat = folded(usage);
    EXPECT_EQ(flat,
              "usage: kestrix [-h] [--version] [-v] [--username USERNAME] [--password PASSWORD] "
              "[-c COUNT] [-e EXTERNAL] [-a ARGS] [-f {gpx,tcx,original,json}] [-d DIRECTORY] "
              "[-s SUBDIR] [-lp LOGPATH] [-u] [-ot] [--desc [DESC]] [-t TEMPLATE] [-fp] "
              "[-sa START_ACTIVITY_NO] [-ex FILE] [--api-key]");
    for (const auto& line : lines_of(help_text("kestrix"))) {
        EXPECT_LE(line.size(), 80U) << line;
    }
    for (const auto& line : lines_of(usage)) {
        if (!line.starts_with("usage:")) {
            EXPECT_TRUE(line.starts_with("               ")) << line;
        }
    }
}

}  // namespace
}  // namespace kestrix::app
