#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <sstream>

#include "cli/help.hpp"
#include "cli/manual.hpp"
#include "cli/options.hpp"
#include "csv/csv_record.hpp"

namespace kestrix::cli {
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
    for (std::string word; in >> word;) out += (out.empty() ? "" : " ") + word;
    return out;
}

constexpr std::array<Group, 6> GROUPS = {Group::general, Group::ways_in,    Group::what,
                                         Group::where,   Group::politeness, Group::output};

TEST(Help, ListsEveryOptionInItsGroupInOrderWithItsHelpText) {
    const std::string help = help_text("kestrix");
    const std::string flat = folded(help);
    std::size_t at = 0;
    std::size_t listed = 0;
    for (const Group group : GROUPS) {
        at = flat.find(" " + std::string(group_heading(group)) + ": ", at);
        ASSERT_NE(at, std::string::npos) << group_heading(group);
        for (const auto& option : options()) {
            if (option.group != group) continue;
            const std::size_t found = flat.find(std::string(option.long_name), at);
            ASSERT_NE(found, std::string::npos) << option.long_name;
            const std::size_t text = flat.find(folded(std::string(option.help)), found);
            EXPECT_NE(text, std::string::npos) << option.help;
            at = found;
            ++listed;
        }
    }
    EXPECT_EQ(listed, options().size());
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
              "[-sa START_ACTIVITY_NO] [-ex FILE]");
    for (const auto& line : lines_of(help_text("kestrix"))) {
        EXPECT_LE(line.size(), 80U) << line;
    }
    for (const auto& line : lines_of(usage)) {
        if (!line.starts_with("usage:")) {
            EXPECT_TRUE(line.starts_with("               ")) << line;
        }
    }
}

TEST(Help, ListsTheLaterOptionsThatTheUsageLeavesOut) {
    const std::string flat = folded(help_text("kestrix"));
    const std::string usage = folded(usage_text("kestrix"));
    for (const std::string call : {"--only-new", "--since DATE", "--until DATE"}) {
        EXPECT_NE(flat.find(" " + call + " "), std::string::npos) << call;
        EXPECT_EQ(usage.find(call.substr(0, call.find(' '))), std::string::npos) << call;
    }
}

TEST(Help, FullUsageNamesEveryOptionAndTheParseErrorsUsageStaysAsItWas) {
    const std::string full = folded(full_usage_text("kestrix"));
    EXPECT_TRUE(full.starts_with(folded(usage_text("kestrix"))));
    for (const auto& option : options()) {
        const std::string name(option.short_name.empty() ? option.long_name : option.short_name);
        EXPECT_NE(full.find("[" + name), std::string::npos) << name;
    }
    EXPECT_TRUE(full.ends_with(
        "[--keep-going] [--dry-run] [-q] [--json] [--list-columns] [--config FILE] [--no-config]"));
    EXPECT_TRUE(lines_of(help_text("kestrix"))[0].starts_with("usage: kestrix [-h]"));
}

TEST(Help, TellsTheEnvironmentTheStateFolderAndTheExitStatuses) {
    const std::string flat = folded(help_text("kestrix"));
    const auto after = [&](std::string_view heading) { return flat.find(" " + std::string(heading) + ": "); };
    ASSERT_NE(after("environment"), std::string::npos);
    for (const auto& entry : environment_variables()) {
        const std::string listed = std::string(entry.name) + " " + folded(std::string(entry.text));
        EXPECT_NE(flat.find(listed, after("environment")), std::string::npos) << entry.name;
    }
    EXPECT_NE(flat.find("state folder: " + folded(std::string(state_folder_text()))), std::string::npos);
    std::vector<std::string> statuses;
    for (const auto& entry : exit_statuses()) {
        statuses.emplace_back(entry.name);
        const std::string listed = std::string(entry.name) + " " + folded(std::string(entry.text));
        EXPECT_NE(flat.find(listed, after("exit statuses")), std::string::npos) << entry.name;
    }
    EXPECT_EQ(statuses, (std::vector<std::string>{"0", "1", "2", "3", "129", "130", "143"}));
    for (const auto& line : lines_of(help_text("kestrix"))) EXPECT_LE(line.size(), 80U) << line;
    EXPECT_EQ(flat.find("pass CSV file too"), std::string::npos);
}

// Every variable the program reads is named in the help and the man page.
TEST(Manual, EnvironmentNamesEveryVariableReadAndTheManPageEndsWithExamples) {
    std::vector<std::string_view> names;
    for (const auto& entry : environment_variables()) names.push_back(entry.name);
    for (const std::string_view read :
         {"KESTRIX_API_KEY", "KESTRIX_TICKET", "KESTRIX_STATE_DIR", "XDG_STATE_HOME", "XDG_CONFIG_HOME",
          "KESTRIX_DOMAIN", "KESTRIX_STALL_SECONDS"}) {
        EXPECT_NE(std::find(names.begin(), names.end(), read), names.end()) << read;
    }
    const std::string man = man_page("kestrix", {});
    const auto examples = man.find(".SH EXAMPLES\n");
    ASSERT_NE(examples, std::string::npos);
    EXPECT_EQ(man.find(".SH ", examples + 1), std::string::npos);  // the last section
    EXPECT_NE(man.find("\\fBkestrix \\-\\-api\\-key \\-\\-remember", examples), std::string::npos);
    EXPECT_NE(man.find("\\-\\-only\\-new", examples), std::string::npos);
    EXPECT_NE(man.find("\\-\\-from\\-files", examples), std::string::npos);
    EXPECT_NE(man.find(".B the config file\n"), std::string::npos);
}

// The man page and both completions are made from the option table: each of
// them names every option.
TEST(Manual, ManPageAndCompletionsNameEveryOption) {
    const std::string man = man_page("kestrix", {});
    const std::string bash = bash_completion("kestrix");
    const std::string zsh = zsh_completion("kestrix");
    // The words that bash offers: the list after "compgen -W '", with blanks around each.
    const std::string offered = "COMPREPLY=($(compgen -W '";
    const std::size_t words_at = bash.rfind(offered);
    ASSERT_NE(words_at, std::string::npos);
    const std::size_t words_begin = words_at + offered.size();
    const std::size_t words_end = bash.find('\'', words_begin);
    const std::string bash_words = " " + bash.substr(words_begin, words_end - words_begin) + " ";
    const auto roff_name = [](std::string_view name) {
        std::string out;
        for (const char c : name) out += c == '-' ? std::string("\\-") : std::string(1, c);
        return out;
    };
    for (const auto& option : options()) {
        for (const auto name : {option.short_name, option.long_name}) {
            if (name.empty()) continue;
            EXPECT_NE(man.find("\\fB" + roff_name(name)), std::string::npos) << name;
            EXPECT_NE(bash_words.find(" " + std::string(name) + " "), std::string::npos) << name;
            const bool long_value = name == option.long_name && option.kind == OptionKind::value;
            EXPECT_NE(zsh.find("'" + std::string(option.kind == OptionKind::counter ? "*" : "") +
                               std::string(name) + (long_value ? "=" : "") + "["),
                      std::string::npos)
                << name;
        }
    }
    for (const auto& entry : environment_variables()) EXPECT_NE(man.find(entry.name), std::string::npos);
    for (const auto& entry : exit_statuses()) {
        EXPECT_NE(man.find(".B " + std::string(entry.name)), std::string::npos);
    }
    EXPECT_TRUE(man.starts_with(".TH KESTRIX 1 "));
    EXPECT_TRUE(zsh.starts_with("#compdef kestrix\n"));
    EXPECT_NE(bash.find("complete -F _kestrix_complete kestrix\n"), std::string::npos);
}

// The man page's COLUMNS section lists the columns it is given, in their
// order, each with its default header and meaning, between the options and
// the environment.
TEST(Manual, ManPageListsTheColumnsItIsGiven) {
    std::vector<ColumnEntry> columns;
    for (const auto& column : csv::COLUMNS) columns.push_back({column.key, column.header, column.meaning});
    const std::string man = man_page("kestrix", columns);
    const std::size_t section = man.find(".SH COLUMNS\n");
    ASSERT_NE(section, std::string::npos);
    EXPECT_LT(man.find(".SH OUTPUT\n"), section);
    EXPECT_GT(man.find(".SH ENVIRONMENT\n"), section);
    // The roff text of a column: "-" must stay a minus there.
    const auto roff = [](std::string_view text) {
        std::string out;
        for (const char c : text) out += c == '-' ? std::string("\\-") : std::string(1, c);
        return out;
    };
    std::size_t at = section;
    for (const auto& column : columns) {
        const std::string entry = ".TP\n\\fB" + roff(column.key) + "\\fR=" + roff(column.header) + "\n" +
                                  roff(column.meaning) + "\n";
        at = man.find(entry, at);
        ASSERT_NE(at, std::string::npos) << column.key;
    }
    EXPECT_EQ(man_page("kestrix", {}).find(".TP\n\\fBid\\fR="), std::string::npos);
}

}  // namespace
}  // namespace kestrix::cli
