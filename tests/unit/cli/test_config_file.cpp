#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <map>
#include <variant>

#include <sys/stat.h>

#include "../temp_folder.hpp"
#include "cli/cli.hpp"
#include "cli/config_file.hpp"
#include "cli/options.hpp"

namespace kestrix::cli {
namespace {

using testing_support::TempFolder;

TEST(ConfigArguments, EachLineIsOneLongOptionAsOnTheCommandLine) {
    struct Case {
        std::string text;
        std::vector<std::string> arguments;
    };
    const std::vector<Case> cases = {
        {"", {}},
        {"\n\n   \n", {}},
        {"# a comment\n  # indented too\n", {}},
        {"--only-new", {"--only-new"}},
        {"--directory ~/garmin\n", {"--directory=/home/ann/garmin"}},
        {"--directory=~/garmin", {"--directory=/home/ann/garmin"}},
        {"--directory ~", {"--directory=/home/ann"}},
        {"--directory ~bob/x", {"--directory=~bob/x"}},  // another user's home is not looked up
        {"--directory /data/~/x", {"--directory=/data/~/x"}},
        {"--directory   My Garmin  \r\n", {"--directory=My Garmin"}},
        {"--subdir \"{YYYY}/{MM}\"", {"--subdir={YYYY}/{MM}"}},
        {"--directory '~/quoted'", {"--directory=~/quoted"}},  // quoted: not expanded, as in a shell
        {"--args -x", {"--args=-x"}},                          // a value that looks like an option
        {"--format original\n--only-new\r\n# nightly\n\n--desc 30\n",
         {"--format=original", "--only-new", "--desc=30"}},
        {"\t--dir out\t", {"--dir=out"}},  // beginnings work as on the command line
    };
    for (const auto& c : cases) {
        EXPECT_EQ(config_arguments(c.text, "/home/ann"), c.arguments) << testing::PrintToString(c.text);
    }
    EXPECT_EQ(config_arguments("--directory ~/g", ""), std::vector<std::string>{"--directory=~/g"});
}

TEST(ConfigArguments, RefusesSecretsNonSettingsAndShortOptionsNamingTheLine) {
    struct Case {
        std::string text;
        std::string message;
    };
    const std::string secret = "is refused: a config file keeps no secret; sign in once with --remember";
    const std::vector<Case> cases = {
        {"--password hunter2", "line 1: --password " + secret},
        {"# x\n--password=hunter2", "line 2: --password " + secret},
        {"--pass hunter2", "line 1: --pass " + secret},
        {"--pa hunter2", "line 1: --pa " + secret},  // selects --password on the command line too
        {"--p=hunter2", "line 1: --p " + secret},
        {"--api-key", "line 1: --api-key " + secret},
        {"--api", "line 1: --api " + secret},
        {"--ticket ST-123-abc-sso", "line 1: --ticket " + secret},
        {"--ti -", "line 1: --ti " + secret},
        {"--help", "line 1: --help has no place in a config file"},
        {"--version", "line 1: --version has no place in a config file"},
        {"--config other", "line 1: --config has no place in a config file"},
        {"--no-config", "line 1: --no-config has no place in a config file"},
        {"-d out", "line 1: -d is not a long option"},
        {"directory out", "line 1: directory is not a long option"},
        {"--", "line 1: -- is not a long option"},
    };
    for (const auto& c : cases) {
        try {
            config_arguments(c.text, "/home/ann");
            ADD_FAILURE() << c.text << " was taken";
        } catch (const ParseError& refused) {
            const std::string message = refused.what();
            EXPECT_TRUE(message.starts_with(c.message)) << message;
            EXPECT_EQ(message.find("hunter2"), std::string::npos) << message;
            EXPECT_EQ(message.find("ST-123"), std::string::npos) << message;
        }
    }
    // The secret advice names the two safe places for a way in.
    try {
        config_arguments("--password x", "");
    } catch (const ParseError& refused) {
        EXPECT_NE(std::string(refused.what()).find("KESTRIX_API_KEY"), std::string::npos);
    }
}

TEST(ConfigFileProblem, OnlyAPlainFileOfTheUsersThatOnlyTheUserMayWrite) {
    constexpr uid_t USER = 1000;
    struct Case {
        const char* name;
        mode_t mode;
        uid_t owner;
        off_t size;
        std::string problem;
    };
    const std::vector<Case> cases = {
        {"private", S_IFREG | 0600, USER, 10, ""},
        {"readable by all", S_IFREG | 0644, USER, 10, ""},
        {"group may write", S_IFREG | 0664, USER, 10,
         "group or others can write to it; make it yours alone to change with chmod go-w /c"},
        {"others may write", S_IFREG | 0602, USER, 10,
         "group or others can write to it; make it yours alone to change with chmod go-w /c"},
        {"another user's", S_IFREG | 0600, 0, 10,
         "it belongs to another user; copy it to a file of your own"},
        {"a folder", S_IFDIR | 0700, USER, 10, "it is not a plain file"},
        {"a pipe", S_IFIFO | 0600, USER, 0, "it is not a plain file"},
        {"too big", S_IFREG | 0600, USER, off_t{1} << 21, "it is larger than 1 MiB"},
    };
    for (const auto& c : cases) {
        struct stat info {};
        info.st_mode = c.mode;
        info.st_uid = c.owner;
        info.st_size = c.size;
        EXPECT_EQ(config_file_problem(info, "/c", USER), c.problem) << c.name;
    }
}

TEST(DefaultConfigPath, XdgConfigHomeWhenAbsoluteElseTheHomeFolder) {
    const auto lookup = [](std::map<std::string, std::string> values) {
        return [values](const std::string& name) -> std::optional<std::string> {
            const auto found = values.find(name);
            return found == values.end() ? std::nullopt : std::optional<std::string>(found->second);
        };
    };
    EXPECT_EQ(default_config_path(lookup({{"XDG_CONFIG_HOME", "/x"}, {"HOME", "/h"}})), "/x/kestrix/config");
    EXPECT_EQ(default_config_path(lookup({{"XDG_CONFIG_HOME", "rel"}, {"HOME", "/h"}})),
              "/h/.config/kestrix/config");
    EXPECT_EQ(default_config_path(lookup({{"HOME", "/h"}})), "/h/.config/kestrix/config");
}

// The whole way from a file on disk to the argument record.
class ConfigFileRun : public testing::Test {
protected:
    TempFolder temp{"config-file"};
    std::filesystem::path folder = temp.path() / "kestrix";
    std::filesystem::path file = folder / "config";

    void SetUp() override {
        std::filesystem::create_directories(folder);
        ::chmod(folder.c_str(), 0700);
    }

    void write(const std::string& text, mode_t mode = 0644) {
        std::ofstream(file) << text;
        ::chmod(file.c_str(), mode);
    }

    ParseResult parse(std::vector<std::string> words) const {
        words.insert(words.begin(), "/opt/bin/kestrix");
        const std::string config_home = temp.path().string();
        const util::Lookup lookup = [config_home](const std::string& name) -> std::optional<std::string> {
            if (name == "XDG_CONFIG_HOME") return config_home;
            if (name == "HOME") return "/home/ann";
            return std::nullopt;
        };
        return parse_with_config_file(words, lookup, "./today", "/t.properties");
    }

    Args parsed(std::vector<std::string> words) const {
        auto result = parse(std::move(words));
        if (const auto* ended = std::get_if<ParseExit>(&result)) {
            ADD_FAILURE() << ended->err;
            return {};
        }
        return std::get<Args>(result);
    }

    ParseExit ended(std::vector<std::string> words) const {
        auto result = parse(std::move(words));
        if (const auto* exit = std::get_if<ParseExit>(&result)) return *exit;
        ADD_FAILURE() << "parse did not end";
        return {};
    }
};

TEST_F(ConfigFileRun, WithoutAFileTheCommandLineAloneCounts) {
    const Args a = parsed({"-c", "2"});
    EXPECT_EQ(a.count, "2");
    EXPECT_EQ(a.directory, "./today");
    EXPECT_EQ(a.config_file, "");
}

TEST_F(ConfigFileRun, TheCommandLineOverridesTheFile) {
    write("--directory ~/garmin\n--format original\n--only-new\n--count 7\n--verbosity\n");
    const Args from_file = parsed({});
    EXPECT_EQ(from_file.directory, "/home/ann/garmin");
    EXPECT_EQ(from_file.format, "original");
    EXPECT_EQ(from_file.only_new, true);
    EXPECT_EQ(from_file.count, "7");
    EXPECT_EQ(from_file.config_file, file.string());
    const Args both = parsed({"-d", "here", "--format=tcx", "--all-again", "-c", "1", "-v"});
    EXPECT_EQ(both.directory, "here");
    EXPECT_EQ(both.format, "tcx");
    EXPECT_EQ(both.only_new, false);
    EXPECT_EQ(both.count, "1");
    EXPECT_EQ(both.verbosity, 2);  // a counter adds up
}

TEST_F(ConfigFileRun, NoConfigIgnoresTheFileAndConfigChoosesAnother) {
    write("--format original\n");
    EXPECT_EQ(parsed({"--no-config"}).format, "gpx");
    EXPECT_EQ(parsed({"--no-c"}).config_file, "");
    const auto other = temp.path() / "other";
    std::ofstream(other) << "--format json\n";
    ::chmod(other.c_str(), 0600);
    ::chmod(temp.path().c_str(), 0700);
    for (const std::string spelled : {"--config", "--conf", "--con"}) {
        const Args a = parsed({spelled, other.string()});
        EXPECT_EQ(a.format, "json") << spelled;
        EXPECT_EQ(a.config_file, other.string());
    }
    const ParseExit missing = ended({"--config", (temp.path() / "none").string()});
    EXPECT_EQ(missing.status, 2);
    EXPECT_NE(missing.err.find("cannot read the config file "), std::string::npos) << missing.err;
}

TEST_F(ConfigFileRun, RefusalsAreUsageErrorsNamingTheFile) {
    write("--only-new\n--password hunter2\n");
    const ParseExit secret = ended({});
    EXPECT_EQ(secret.status, 2);
    EXPECT_NE(
        secret.err.find("kestrix: error: config file " + file.string() + ", line 2: --password is refused"),
        std::string::npos)
        << secret.err;
    EXPECT_EQ(secret.err.find("hunter2"), std::string::npos);

    write("--format xyz\n");
    const ParseExit bad_value = ended({});
    EXPECT_EQ(bad_value.status, 2);
    EXPECT_NE(
        bad_value.err.find("error: config file " + file.string() + ": argument -f/--format: invalid choice"),
        std::string::npos)
        << bad_value.err;
    // An error of the command line itself reads as without the file.
    EXPECT_TRUE(ended({"--bogus"}).err.ends_with("kestrix: error: unrecognized arguments: --bogus\n"));

    write("--only-new\n", 0664);
    const ParseExit writable = ended({});
    EXPECT_EQ(writable.status, 2);
    EXPECT_NE(
        writable.err.find("the config file " + file.string() + " is not used: group or others can write"),
        std::string::npos)
        << writable.err;

    write("--only-new\n", 0644);
    ::chmod(folder.c_str(), 0777);
    const ParseExit open_folder = ended({});
    EXPECT_EQ(open_folder.status, 2);
    EXPECT_NE(open_folder.err.find("is not used: its folder " + folder.string()), std::string::npos)
        << open_folder.err;
    EXPECT_EQ(parsed({"--no-config"}).only_new, std::nullopt);
}

TEST_F(ConfigFileRun, TheHelpSaysWhichFileIsRead) {
    const auto help_line = [this](std::vector<std::string> words) {
        const std::string out = ended(std::move(words)).out;
        const auto at = out.find("\nconfig file:\n  ");
        EXPECT_NE(at, std::string::npos);
        return out.substr(at + 16, out.find('\n', at + 16) - at - 16);
    };
    EXPECT_EQ(help_line({"--help"}), file.string() + " (not present)");
    write("--only-new\n");
    EXPECT_EQ(help_line({"-h"}), file.string() + " (read)");
    EXPECT_EQ(help_line({"--no-config", "--help"}), "none (--no-config)");
    write("--password x\n");
    EXPECT_EQ(help_line({"--help"}), file.string() + " (refused)");
}

// Every beginning of an option's name that selected it before the config
// file's options came selects it still: none of them fits a new one.
TEST(ConfigOptions, TakeNoAbbreviationAway) {
    for (const auto& option : options()) {
        if (option.long_name == "--config" || option.long_name == "--no-config") continue;
        for (std::size_t size = 3; size <= option.long_name.size(); ++size) {
            for (const Option* selected : abbreviated(option.long_name.substr(0, size))) {
                EXPECT_NE(selected->long_name, "--config") << option.long_name.substr(0, size);
                EXPECT_NE(selected->long_name, "--no-config") << option.long_name.substr(0, size);
            }
        }
    }
    struct Case {
        std::string spelled;
        std::string_view selects;
    };
    for (const auto& c : std::vector<Case>{{"--c", "--count"},
                                           {"--co", "--count"},
                                           {"--cou", "--count"},
                                           {"--con", "--config"},
                                           {"--conf", "--config"},
                                           {"--n", "--no-config"},
                                           {"--no", "--no-config"},
                                           {"--on", "--only-new"},
                                           {"--o", "--originaltime"}}) {
        const auto selected = abbreviated(c.spelled);
        ASSERT_EQ(selected.size(), 1U) << c.spelled;
        EXPECT_EQ(selected[0]->long_name, c.selects) << c.spelled;
    }
}

}  // namespace
}  // namespace kestrix::cli
