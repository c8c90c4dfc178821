#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <variant>

#include "cli/cli.hpp"

namespace kestrix::cli {
namespace {

const char* const DIR = "./2026-12-15_kestrix";
const char* const TEMPLATE = "/opt/kestrix/csv_header_default.properties";

ParseResult parse(std::vector<std::string> words) {
    words.insert(words.begin(), "/opt/bin/kestrix");
    return parse_command_line(words, DIR, TEMPLATE);
}

Args parsed(std::vector<std::string> words) {
    auto result = parse(std::move(words));
    if (auto* ended = std::get_if<ParseExit>(&result)) {
        ADD_FAILURE() << "parse ended with status " << ended->status << ": " << ended->err;
        return {};
    }
    return std::get<Args>(result);
}

ParseExit ended(std::vector<std::string> words) {
    auto result = parse(std::move(words));
    if (auto* exit = std::get_if<ParseExit>(&result)) return *exit;
    ADD_FAILURE() << "parse did not end the program";
    return {};
}

TEST(ParseArguments, DefaultsWithoutOptions) {
    const Args a = parsed({});
    EXPECT_EQ(a.verbosity, 0);
    EXPECT_FALSE(a.username);
    EXPECT_FALSE(a.password);
    EXPECT_EQ(a.count, "1");
    EXPECT_FALSE(a.external);
    EXPECT_FALSE(a.args);
    EXPECT_EQ(a.format, "gpx");
    EXPECT_EQ(a.directory, DIR);
    EXPECT_FALSE(a.subdir);
    EXPECT_FALSE(a.logpath);
    EXPECT_FALSE(a.unzip);
    EXPECT_FALSE(a.originaltime);
    EXPECT_FALSE(a.desc);
    EXPECT_EQ(a.template_, TEMPLATE);
    EXPECT_EQ(a.fileprefix, 0);
    EXPECT_EQ(a.start_activity_no, 1);
    EXPECT_FALSE(a.exclude);
    EXPECT_FALSE(a.ticket);
}

struct TextCase {
    std::vector<std::string> words;
    std::string Args::*field;
    std::string expected;
};

TEST(ParseArguments, TextValuesInEverySpelling) {
    const std::vector<TextCase> cases = {
        {{"-c", "5"}, &Args::count, "5"},
        {{"-c5"}, &Args::count, "5"},
        {{"-c=5"}, &Args::count, "5"},
        {{"--count", "all"}, &Args::count, "all"},
        {{"--count=ALL"}, &Args::count, "ALL"},
        {{"--cou", "abc"}, &Args::count, "abc"},  // not validated here
        {{"-c", "-3"}, &Args::count, "-3"},       // a negative number is a value
        {{"-c", "1", "-c", "2"}, &Args::count, "2"},
        {{"-d", "out"}, &Args::directory, "out"},
        {{"--directory=out=x"}, &Args::directory, "out=x"},
        {{"--dir", "out"}, &Args::directory, "out"},
        {{"-f", "tcx"}, &Args::format, "tcx"},
        {{"--format=original"}, &Args::format, "original"},
        {{"-fjson"}, &Args::format, "json"},
        {{"-t", "my.properties"}, &Args::template_, "my.properties"},
        {{"--temp", "-"}, &Args::template_, "-"},
        {{"--tem", "t.properties"}, &Args::template_, "t.properties"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(parsed(c.words).*c.field, c.expected) << testing::PrintToString(c.words);
    }
}

struct OptionalTextCase {
    std::vector<std::string> words;
    std::optional<std::string> Args::*field;
    std::string expected;
};

TEST(ParseArguments, OptionalTextValues) {
    const std::vector<OptionalTextCase> cases = {
        {{"--username", "ann@example.com"}, &Args::username, "ann@example.com"},
        {{"--user", "ann"}, &Args::username, "ann"},
        {{"--username="}, &Args::username, ""},
        {{"--password", "p w"}, &Args::password, "p w"},
        {{"--pass=secret"}, &Args::password, "secret"},
        {{"-e", "viewer"}, &Args::external, "viewer"},
        {{"--external", ""}, &Args::external, ""},
        {{"-a", "open now"}, &Args::args, "open now"},
        {{"--args", "--open now"}, &Args::args, "--open now"},  // holds a blank: a value
        {{"--args=--open"}, &Args::args, "--open"},
        {{"--arg", "x"}, &Args::args, "x"},
        {{"-s", "{YYYY}/{MM}"}, &Args::subdir, "{YYYY}/{MM}"},
        {{"-lp", "logs/run"}, &Args::logpath, "logs/run"},
        {{"-l", "logs"}, &Args::logpath, "logs"},  // beginning of -lp
        {{"-lp=logs"}, &Args::logpath, "logs"},
        {{"--logpath", ""}, &Args::logpath, ""},
        {{"-ex", "ids.json"}, &Args::exclude, "ids.json"},
        {{"--excl", "ids.json"}, &Args::exclude, "ids.json"},
        {{"-exids.json"}, &Args::external, "xids.json"},  // "-e" with its value joined
        {{"--ticket", "ST-1-a-cas"}, &Args::ticket, "ST-1-a-cas"},
        {{"--tic", "ST-1-a-cas"}, &Args::ticket, "ST-1-a-cas"},
        {{"--ti=https://host/p?ticket=ST-1"}, &Args::ticket, "https://host/p?ticket=ST-1"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(parsed(c.words).*c.field, c.expected) << testing::PrintToString(c.words);
    }
}

TEST(ParseArguments, CountersAndFlags) {
    EXPECT_EQ(parsed({"-vvv"}).verbosity, 3);
    EXPECT_EQ(parsed({"-v", "-v"}).verbosity, 2);
    EXPECT_EQ(parsed({"--verbosity", "-v"}).verbosity, 2);
    EXPECT_EQ(parsed({"--verb"}).verbosity, 1);
    EXPECT_EQ(parsed({"-fp", "-fp"}).fileprefix, 2);
    EXPECT_EQ(parsed({"--fileprefix"}).fileprefix, 1);
    EXPECT_TRUE(parsed({"-u"}).unzip);
    EXPECT_TRUE(parsed({"--unz"}).unzip);
    EXPECT_TRUE(parsed({"-ot"}).originaltime);
    EXPECT_TRUE(parsed({"-o"}).originaltime);
    EXPECT_FALSE(parsed({}).api_key);
    EXPECT_TRUE(parsed({"--api-key"}).api_key);
    EXPECT_TRUE(parsed({"--ap"}).api_key);

    const Args grouped = parsed({"-uvc7"});
    EXPECT_TRUE(grouped.unzip);
    EXPECT_EQ(grouped.verbosity, 1);
    EXPECT_EQ(grouped.count, "7");
}

TEST(ParseArguments, ATicketToAskForIsNoTicketOnTheCommandLine) {
    struct Case {
        std::vector<std::string> argv;
        std::optional<std::string> ticket;
        bool on_command_line;
    };
    const std::vector<Case> cases = {
        {{}, std::nullopt, false},
        {{"--ticket", "-"}, "-", false},
        {{"--tic", "-"}, "-", false},
        {{"--ticket=-"}, "-", false},
        {{"--ticket", "ST-1-a-cas"}, "ST-1-a-cas", true},
        {{"--ticket", "-", "-c", "2"}, "-", false},
    };
    for (const auto& c : cases) {
        const Args args = parsed(c.argv);
        EXPECT_EQ(args.ticket, c.ticket) << c.argv.size();
        EXPECT_EQ(args.ticket_on_command_line, c.on_command_line) << c.argv.size();
    }
    EXPECT_EQ(parsed({"--ticket", "-", "-c", "2"}).count, "2");
}

TEST(ParseArguments, SavedSignInSwitchesAndTheirAbbreviations) {
    EXPECT_FALSE(parsed({}).remember);
    EXPECT_FALSE(parsed({}).sign_out);
    for (const std::string spelled : {"--remember", "--rem", "--r"})
        EXPECT_TRUE(parsed({spelled}).remember) << spelled;
    for (const std::string spelled : {"--sign-out", "--sign", "--sig"})
        EXPECT_TRUE(parsed({spelled}).sign_out) << spelled;
    EXPECT_EQ(ended({"--remember=yes"}).status, 2);
    EXPECT_EQ(ended({"--s"}).status, 2);  // --subdir, --start_activity_no, --sign-out
}

// Each beginning of three letters or more that named one option before the
// saved sign-in's switches came still names it alone.
TEST(ParseArguments, NewSwitchesTakeNoAbbreviationAway) {
    const std::vector<std::string> before = {
        "--help",     "--version",      "--verbosity", "--username",  "--password",   "--count",
        "--external", "--args",         "--format",    "--directory", "--subdir",     "--logpath",
        "--unzip",    "--originaltime", "--desc",      "--template",  "--fileprefix", "--start_activity_no",
        "--exclude"};
    for (const auto& name : before) {
        for (std::size_t size = 5; size <= name.size(); ++size) {
            const std::string prefix = name.substr(0, size);
            const auto sharing = std::count_if(before.begin(), before.end(), [&](const std::string& other) {
                return other.starts_with(prefix);
            });
            if (sharing != 1) continue;
            auto result = parse({prefix, "x"});
            if (const auto* exit = std::get_if<ParseExit>(&result)) {
                EXPECT_EQ(exit->err.find("ambiguous option"), std::string::npos)
                    << prefix << ": " << exit->err;
            }
        }
    }
}

TEST(ParseArguments, WholeNumbers) {
    EXPECT_EQ(parsed({"--desc"}).desc, 0);
    EXPECT_EQ(parsed({"--desc", "30"}).desc, 30);
    EXPECT_EQ(parsed({"--desc=-5"}).desc, -5);
    EXPECT_EQ(parsed({"--desc", "+7"}).desc, 7);
    EXPECT_EQ(parsed({"--desc", "-c", "3"}).desc, 0);  // an option follows: no number
    EXPECT_EQ(parsed({"-c", "3", "--desc"}).desc, 0);
    EXPECT_EQ(parsed({"-sa", "3"}).start_activity_no, 3);
    EXPECT_EQ(parsed({"-sa", "-2"}).start_activity_no, -2);
    EXPECT_EQ(parsed({"--start", "0"}).start_activity_no, 0);
    EXPECT_EQ(parsed({"-sa", "99999999999999999999999"}).start_activity_no,
              std::numeric_limits<long long>::max());
}

TEST(ParseArguments, PaceAndMaxWaitAreNumbersOfZeroOrMore) {
    EXPECT_FALSE(parsed({}).pace);
    EXPECT_EQ(parsed({}).max_wait, 120);
    EXPECT_EQ(parsed({"--pace", "0.01"}).pace, 0.01);
    EXPECT_EQ(parsed({"--pace=2"}).pace, 2);
    EXPECT_EQ(parsed({"--pace", "0"}).pace, 0);
    EXPECT_EQ(parsed({"--pace", ".5", "--pace", "1"}).pace, 1);
    EXPECT_EQ(parsed({"--max-wait", "0.02"}).max_wait, 0.02);
    EXPECT_EQ(parsed({"--max-wait=600"}).max_wait, 600);
}

struct AbbreviationCase {
    std::vector<std::string> words;
    std::function<bool(const Args&)> selected;  // true when the intended option took effect
};

TEST(ParseArguments, NewOptionsLeaveEveryThreeLetterAbbreviationInPlace) {
    const std::vector<AbbreviationCase> cases = {
        {{"--pac", "1"}, [](const Args& a) { return a.pace == 1; }},
        {{"--m", "3"}, [](const Args& a) { return a.max_wait == 3; }},
        {{"--max", "3"}, [](const Args& a) { return a.max_wait == 3; }},
        {{"--pas", "x"}, [](const Args& a) { return a.password == "x"; }},
        {{"--ori"}, [](const Args& a) { return a.originaltime; }},
        {{"--for", "tcx"}, [](const Args& a) { return a.format == "tcx"; }},
        {{"--unz"}, [](const Args& a) { return a.unzip; }},
        {{"--sub", "s"}, [](const Args& a) { return a.subdir == "s"; }},
        {{"--tem", "t"}, [](const Args& a) { return a.template_ == "t"; }},
        {{"--arg", "a"}, [](const Args& a) { return a.args == "a"; }},
        {{"--exc", "f"}, [](const Args& a) { return a.exclude == "f"; }},
        {{"--ext", "e"}, [](const Args& a) { return a.external == "e"; }},
        {{"--dir", "d"}, [](const Args& a) { return a.directory == "d"; }},
        {{"--des", "4"}, [](const Args& a) { return a.desc == 4; }},
        {{"--fil"}, [](const Args& a) { return a.fileprefix == 1; }},
        {{"--cou", "5"}, [](const Args& a) { return a.count == "5"; }},
    };
    for (const auto& c : cases) {
        EXPECT_TRUE(c.selected(parsed(c.words))) << testing::PrintToString(c.words);
    }
}

TEST(ParseArguments, OnlyANegativeNumberCanBeAValueThatBeginsWithADash) {
    for (const std::string number : {"-5", "-0", "-123", "-.5", "-0.25", "-12.5"}) {
        EXPECT_EQ(parsed({"-c", number}).count, number) << number;
    }
    for (const std::string other : {"-x", "-5.", "-1.2.3", "-1e5", "-5a", "-.", "-.5x", "--5"}) {
        const ParseExit exit = ended({"-c", other});
        EXPECT_EQ(exit.status, 2) << other;
        EXPECT_TRUE(exit.err.ends_with("kestrix: error: argument -c/--count: expected one argument\n"))
            << other << exit.err;
    }
}

struct ErrorCase {
    std::vector<std::string> words;
    std::string message;
};

TEST(ParseArguments, ErrorsEndWithStatusTwoUsageAndReason) {
    const std::vector<ErrorCase> cases = {
        {{"--bogus"}, "unrecognized arguments: --bogus"},
        {{"extra"}, "unrecognized arguments: extra"},
        {{"-x"}, "unrecognized arguments: -x"},
        {{"--", "-c"}, "unrecognized arguments: -c"},
        {{"-c"}, "argument -c/--count: expected one argument"},
        {{"--username", "--password", "p"}, "argument --username: expected one argument"},
        {{"-d", "-x"}, "argument -d/--directory: expected one argument"},
        {{"-f", "xyz"},
         "argument -f/--format: invalid choice: 'xyz' (choose from 'gpx', 'tcx', 'original', 'json')"},
        {{"-f", "GPX"},
         "argument -f/--format: invalid choice: 'GPX' (choose from 'gpx', 'tcx', 'original', 'json')"},
        {{"-sa", "abc"}, "argument -sa/--start_activity_no: invalid int value: 'abc'"},
        {{"-sa", "5.0"}, "argument -sa/--start_activity_no: invalid int value: '5.0'"},
        {{"-sa", " 5"}, "argument -sa/--start_activity_no: invalid int value: ' 5'"},
        {{"--desc", "ten"}, "argument --desc: invalid int value: 'ten'"},
        {{"--desc=ten"}, "argument --desc: invalid int value: 'ten'"},
        {{"--desc="}, "argument --desc: invalid int value: ''"},
        {{"--d", "x"}, "ambiguous option: --d could match --directory, --desc"},
        {{"--ex", "x"}, "ambiguous option: --ex could match --external, --exclude"},
        {{"--v"}, "ambiguous option: --v could match --version, --verbosity"},
        {{"-c", "1", "--u", "x"}, "ambiguous option: --u could match --username, --unzip"},
        {{"--unzip=yes"}, "argument -u/--unzip: ignored explicit argument 'yes'"},
        {{"--pace", "abc"}, "argument --pace: invalid non-negative number value: 'abc'"},
        {{"--pace", "-1"}, "argument --pace: invalid non-negative number value: '-1'"},
        {{"--pace", "1e2"}, "argument --pace: invalid non-negative number value: '1e2'"},
        {{"--pace="}, "argument --pace: invalid non-negative number value: ''"},
        {{"--pace"}, "argument --pace: expected one argument"},
        {{"--max-wait", "two"}, "argument --max-wait: invalid non-negative number value: 'two'"},
        {{"--max-wait", "-0.5"}, "argument --max-wait: invalid non-negative number value: '-0.5'"},
        {{"-vx"}, "argument -v/--verbosity: ignored explicit argument 'x'"},
        {{"--ticket", "TGT-1"},
         "argument --ticket: give the ticket that begins with ST- or the whole https address that "
         "carries ticket=ST-..."},
        {{"--ticket", "http://host/p?ticket=ST-1"}, "argument --ticket: the address is not https://"},
        // The key itself is never taken from the command line.
        {{"--api-key=k3y"}, "argument --api-key: ignored explicit argument 'k3y'"},
    };
    for (const auto& c : cases) {
        const ParseExit exit = ended(c.words);
        EXPECT_EQ(exit.status, 2) << testing::PrintToString(c.words);
        EXPECT_EQ(exit.out, "");
        EXPECT_TRUE(exit.err.starts_with("usage: kestrix [-h] [--version]")) << exit.err;
        EXPECT_TRUE(exit.err.ends_with("kestrix: error: " + c.message + "\n"))
            << testing::PrintToString(c.words) << "\n"
            << exit.err;
    }
}

TEST(ParseArguments, LaterOptionsAbsentByDefault) {
    const Args a = parsed({});
    EXPECT_FALSE(a.keep_going);
    EXPECT_FALSE(a.dry_run);
    EXPECT_FALSE(a.quiet);
    EXPECT_FALSE(a.with_details);
    EXPECT_FALSE(a.only_new);
    EXPECT_FALSE(a.since);
    EXPECT_FALSE(a.until);
}

TEST(ParseArguments, LaterOptionsInEverySpelling) {
    EXPECT_EQ(parsed({"--only-new"}).only_new, true);
    EXPECT_EQ(parsed({"--onl"}).only_new, true);
    EXPECT_EQ(parsed({"--since", "2026-01-31"}).since, "2026-01-31");
    EXPECT_EQ(parsed({"--since=2024-02-29"}).since, "2024-02-29");
    EXPECT_EQ(parsed({"--sin", "2026-01-31"}).since, "2026-01-31");
    EXPECT_EQ(parsed({"--until", "2026-12-31"}).until, "2026-12-31");
    EXPECT_EQ(parsed({"--unt=2026-12-31"}).until, "2026-12-31");
    EXPECT_EQ(parsed({"--since", "2026-01-01", "--since", "2025-01-01"}).since, "2025-01-01");

    const Args range = parsed({"--since", "2026-03-01", "--until", "2026-03-01"});  // one day
    EXPECT_EQ(range.since, "2026-03-01");
    EXPECT_EQ(range.until, "2026-03-01");
}

// Every beginning that selects an option of the first release still selects
// it, and the ambiguous ones are reported as they were.
TEST(ParseArguments, LaterOptionsTakeNoAbbreviationAway) {
    struct Case {
        std::vector<std::string> words;
        std::function<bool(const Args&)> selected;
    };
    const std::vector<Case> cases = {
        {{"--for", "tcx"}, [](const Args& a) { return a.format == "tcx"; }},
        {{"--pas", "x"}, [](const Args& a) { return a.password == "x"; }},
        {{"--p", "x"}, [](const Args& a) { return a.password == "x"; }},
        {{"--ori"}, [](const Args& a) { return a.originaltime; }},
        {{"--o"}, [](const Args& a) { return a.originaltime; }},
        {{"--unz"}, [](const Args& a) { return a.unzip; }},
        {{"--un"}, [](const Args& a) { return a.unzip; }},
        {{"--use", "x"}, [](const Args& a) { return a.username == "x"; }},
        {{"--sub", "x"}, [](const Args& a) { return a.subdir == "x"; }},
        {{"--su", "x"}, [](const Args& a) { return a.subdir == "x"; }},
        {{"--sta", "3"}, [](const Args& a) { return a.start_activity_no == 3; }},
        {{"--tem", "x"}, [](const Args& a) { return a.template_ == "x"; }},
        {{"--arg", "x"}, [](const Args& a) { return a.args == "x"; }},
        {{"--exc", "x"}, [](const Args& a) { return a.exclude == "x"; }},
        {{"--ext", "x"}, [](const Args& a) { return a.external == "x"; }},
        {{"--dir", "x"}, [](const Args& a) { return a.directory == "x"; }},
        {{"--des"}, [](const Args& a) { return a.desc == 0; }},
        {{"--fil"}, [](const Args& a) { return a.fileprefix == 1; }},
        {{"--cou", "5"}, [](const Args& a) { return a.count == "5"; }},
        {{"--log", "x"}, [](const Args& a) { return a.logpath == "x"; }},
        {{"--verb"}, [](const Args& a) { return a.verbosity == 1; }},
        // Shorter beginnings of the first release's options keep their meaning too.
        {{"--pa", "x"}, [](const Args& a) { return a.password == "x"; }},
        {{"--t", "x"}, [](const Args& a) { return a.template_ == "x"; }},
        {{"--a", "x"}, [](const Args& a) { return a.args == "x"; }},
        // A beginning that fits no earlier option reaches a later one.
        {{"--on"}, [](const Args& a) { return a.only_new == true; }},
        {{"--k"}, [](const Args& a) { return a.keep_going == true; }},
        {{"--dr"}, [](const Args& a) { return a.dry_run; }},
        {{"--q"}, [](const Args& a) { return a.quiet; }},
        {{"-q"}, [](const Args& a) { return a.quiet; }},
        {{"-qv"}, [](const Args& a) { return a.quiet && a.verbosity == 1; }},
        {{"--r"}, [](const Args& a) { return a.remember; }},
        {{"--di", "x"}, [](const Args& a) { return a.directory == "x" && !a.dry_run; }},
        {{"--al"}, [](const Args& a) { return a.only_new == false; }},
        {{"--ap"}, [](const Args& a) { return a.api_key; }},
        {{"--w"}, [](const Args& a) { return a.with_details; }},
        {{"--wit"}, [](const Args& a) { return a.with_details; }},
        {{"--with"}, [](const Args& a) { return a.with_details; }},
        {{"--with-details"}, [](const Args& a) { return a.with_details; }},
    };
    for (const auto& c : cases) EXPECT_TRUE(c.selected(parsed(c.words))) << testing::PrintToString(c.words);

    const std::vector<ErrorCase> errors = {
        {{"--ver"}, "ambiguous option: --ver could match --version, --verbosity"},
        {{"--u", "x"}, "ambiguous option: --u could match --username, --unzip"},
        {{"--s", "x"}, "ambiguous option: --s could match --subdir, --start_activity_no"},
        {{"--si", "2026-01-01"}, "ambiguous option: --si could match --sign-out, --since"},
        // --dry-run takes nothing from the first release's --directory and --desc.
        {{"--d", "x"}, "ambiguous option: --d could match --directory, --desc"},
        {{"--keep-going=yes"}, "argument --keep-going: ignored explicit argument 'yes'"},
        {{"-q=1"}, "argument -q/--quiet: ignored explicit argument '1'"},
    };
    for (const auto& c : errors) {
        const ParseExit exit = ended(c.words);
        EXPECT_EQ(exit.status, 2) << testing::PrintToString(c.words);
        EXPECT_TRUE(exit.err.ends_with("kestrix: error: " + c.message + "\n")) << exit.err;
    }
}

TEST(ParseArguments, DatesThatAreNoCalendarDateAreErrorsNamingTheOption) {
    const std::vector<ErrorCase> cases = {
        {{"--since", "2026-02-30"},
         "argument --since: invalid date: '2026-02-30' (a calendar date YYYY-MM-DD is expected)"},
        {{"--until", "2025-02-29"},
         "argument --until: invalid date: '2025-02-29' (a calendar date YYYY-MM-DD is expected)"},
        {{"--since", "2026-13-01"},
         "argument --since: invalid date: '2026-13-01' (a calendar date YYYY-MM-DD is expected)"},
        {{"--since", "1.3.2026"},
         "argument --since: invalid date: '1.3.2026' (a calendar date YYYY-MM-DD is expected)"},
        {{"--until", "2026-3-1"},
         "argument --until: invalid date: '2026-3-1' (a calendar date YYYY-MM-DD is expected)"},
        {{"--until", "20260301"},
         "argument --until: invalid date: '20260301' (a calendar date YYYY-MM-DD is expected)"},
        {{"--since="}, "argument --since: invalid date: '' (a calendar date YYYY-MM-DD is expected)"},
        {{"--since", ""}, "argument --since: invalid date: '' (a calendar date YYYY-MM-DD is expected)"},
        {{"--since"}, "argument --since: expected one argument"},
        {{"--only-new=yes"}, "argument --only-new: ignored explicit argument 'yes'"},
        {{"--since", "2026-03-02", "--until", "2026-03-01"},
         "argument --since: 2026-03-02 is after --until 2026-03-01"},
        {{"--until", "2025-12-31", "--since", "2026-01-01"},
         "argument --since: 2026-01-01 is after --until 2025-12-31"},
    };
    for (const auto& c : cases) {
        const ParseExit exit = ended(c.words);
        EXPECT_EQ(exit.status, 2) << testing::PrintToString(c.words);
        EXPECT_EQ(exit.out, "");
        EXPECT_TRUE(exit.err.ends_with("kestrix: error: " + c.message + "\n"))
            << testing::PrintToString(c.words) << "\n"
            << exit.err;
    }
}

TEST(ParseArguments, VersionAndHelpEndWithStatusZero) {
    const ParseExit version = ended({"--version"});
    EXPECT_EQ(version.status, 0);
    EXPECT_EQ(version.out, "kestrix 4.1.0\n");
    EXPECT_EQ(version.err, "");

    const ParseExit help = ended({"-h"});
    EXPECT_EQ(help.status, 0);
    EXPECT_NE(help.out.find("\nKestrix\n"), std::string::npos);
    EXPECT_EQ(ended({"--he"}).out, help.out);

    // The one that stands first is acted on.
    EXPECT_EQ(ended({"--version", "--help"}).out, version.out);
    EXPECT_EQ(ended({"--help", "--version"}).out, help.out);
    EXPECT_EQ(ended({"-c", "3", "--vers", "-f", "xyz"}).out, version.out);
}

TEST(ParseArguments, VersionNamesTheProgramAsStarted) {
    const auto result = parse_command_line({"./build/kx", "--version"}, DIR, TEMPLATE);
    EXPECT_EQ(std::get<ParseExit>(result).out, "kx 4.1.0\n");
}

TEST(DefaultExportDirectory, IsTodayUnderDotSlash) {
    const std::string directory = default_export_directory();
    ASSERT_EQ(directory.size(), std::string("./YYYY-MM-DD_kestrix").size());
    EXPECT_TRUE(directory.starts_with("./20"));
    EXPECT_TRUE(directory.ends_with("_kestrix"));
    EXPECT_EQ(directory[6], '-');
    EXPECT_EQ(directory[9], '-');
}

TEST(CsvTemplatePath, LiesBesideTheRunningExecutable) {
    const std::string path = csv_template_path("ignored");
    EXPECT_TRUE(path.ends_with("/csv_header_default.properties")) << path;
    EXPECT_EQ(path.front(), '/');
}

}  // namespace
}  // namespace kestrix::cli
