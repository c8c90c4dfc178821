#include <gtest/gtest.h>

#include <cstdlib>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <functional>
#include <sstream>

#include <spdlog/logger.h>
#include <spdlog/pattern_formatter.h>

#include <fcntl.h>
#include <sys/stat.h>

#include "run/log_file_sink.hpp"
#include "run/logging.hpp"
#include "util/errors.hpp"

namespace kestrix::run {
namespace {

namespace fs = std::filesystem;
using std::chrono::milliseconds;
using std::chrono::seconds;
using std::chrono::system_clock;

class LocalTimeUtc : public testing::Test {
protected:
    void SetUp() override {
        const char* tz = std::getenv("TZ");
        saved_ = tz ? std::optional<std::string>(tz) : std::nullopt;
        setenv("TZ", "UTC", 1);
        tzset();
    }
    void TearDown() override {
        if (saved_)
            setenv("TZ", saved_->c_str(), 1);
        else
            unsetenv("TZ");
        tzset();
    }

private:
    std::optional<std::string> saved_;
};

using FileRecord = LocalTimeUtc;

TEST_F(FileRecord, TimeLevelFieldAndMessage) {
    // 2020-06-02 07:05:09.987654 UTC
    const auto when = system_clock::time_point(seconds(1591081509)) + std::chrono::microseconds(987654);
    EXPECT_EQ(file_record(when, log::Level::info, "CSV file written."),
              "2020-06-02 07:05:09,987 [INFO   ] CSV file written.\n");
    EXPECT_EQ(file_record(when, log::Level::warning, "w"), "2020-06-02 07:05:09,987 [WARNING] w\n");
    EXPECT_EQ(file_record(when, log::Level::debug, "d"), "2020-06-02 07:05:09,987 [DEBUG  ] d\n");
    EXPECT_EQ(file_record(when, log::Level::error, "e"), "2020-06-02 07:05:09,987 [ERROR  ] e\n");
}

TEST_F(FileRecord, MillisecondsAreCutNotRounded) {
    const auto when = system_clock::time_point(seconds(1591081509)) + std::chrono::microseconds(999999);
    EXPECT_EQ(file_record(when, log::Level::info, "x").substr(0, 23), "2020-06-02 07:05:09,999");
    const auto early = system_clock::time_point(seconds(1591081509)) + milliseconds(5);
    EXPECT_EQ(file_record(early, log::Level::info, "x").substr(0, 23), "2020-06-02 07:05:09,005");
}

TEST_F(FileRecord, MessageLineBreaksStayAsTheyAre) {
    const auto when = system_clock::time_point(seconds(0));
    EXPECT_EQ(file_record(when, log::Level::info, "Headers returned:\nA: b\n"),
              "1970-01-01 00:00:00,000 [INFO   ] Headers returned:\nA: b\n\n");
}

TEST(ConsoleRecord, LevelInBracketsThenMessage) {
    EXPECT_EQ(console_record(log::Level::warning, "Output directory x already exists."),
              "[WARNING] Output directory x already exists.\n");
    EXPECT_EQ(console_record(log::Level::debug, "New console log level: DEBUG"),
              "[DEBUG] New console log level: DEBUG\n");
}

TEST(LogDirectory, LogpathWhenGivenAndNotEmpty) {
    Args args;
    args.directory = "./export";
    EXPECT_EQ(log_directory(args), "./export");
    args.logpath = "";
    EXPECT_EQ(log_directory(args), "./export");
    args.logpath = "logs/run";
    EXPECT_EQ(log_directory(args), "logs/run");
}

class LoggingSetup : public testing::Test {
protected:
    void SetUp() override {
        root_ = fs::temp_directory_path() / ("kestrix-logging-" + std::to_string(::getpid()) + "-" +
                                             testing::UnitTest::GetInstance()->current_test_info()->name());
        fs::remove_all(root_);
        fs::create_directories(root_);
    }
    void TearDown() override {
        log::logger().sinks().clear();
        fs::remove_all(root_);
    }

    static std::string read(const fs::path& path) {
        std::ifstream in(path, std::ios::binary);
        std::stringstream text;
        text << in.rdbuf();
        return text.str();
    }

    // What `log_some` shows on the console, with logging set up into
    // `directory`; its log file is complete when this returns.
    static std::string console_of(const fs::path& directory, const std::function<void()>& log_some) {
        Args args;
        args.directory = directory.string();
        setup_logging(args);
        testing::internal::CaptureStderr();
        log_some();
        const std::string console = testing::internal::GetCapturedStderr();
        log::logger().sinks().clear();
        return console;
    }

    // The records of a log file without their time stamps.
    static std::vector<std::string> records(const fs::path& path) {
        std::vector<std::string> out;
        std::istringstream in(read(path));
        for (std::string line; std::getline(in, line);) out.push_back(line.substr(24));
        return out;
    }

    fs::path root_;
};

TEST_F(LoggingSetup, CreatesMissingParentsAndAppends) {
    Args args;
    args.directory = (root_ / "a" / "b").string();
    setup_logging(args);
    log::info("first {}", 1);
    EXPECT_TRUE(fs::is_regular_file(root_ / "a" / "b" / "kestrix.log"));
    log::logger().sinks().clear();

    setup_logging(args);
    log::info("second");
    EXPECT_EQ(records(root_ / "a" / "b" / "kestrix.log"),
              (std::vector<std::string>{"[INFO   ] first 1", "[INFO   ] second"}));
}

TEST_F(LoggingSetup, LogpathLeavesTheExportDirectoryAlone) {
    Args args;
    args.directory = (root_ / "export").string();
    args.logpath = (root_ / "logs" / "run").string();
    setup_logging(args);
    EXPECT_TRUE(fs::is_regular_file(root_ / "logs" / "run" / "kestrix.log"));
    EXPECT_FALSE(fs::exists(root_ / "export"));
}

TEST_F(LoggingSetup, LogFileThatCannotBeOpenedIsAFailure) {
    fs::create_directories(root_ / "kestrix.log");  // a directory where the file should be
    Args args;
    args.directory = root_.string();
    EXPECT_THROW(setup_logging(args), OsError);

    std::ofstream(root_ / "file") << "x";
    args.directory = (root_ / "file" / "sub").string();
    EXPECT_THROW(setup_logging(args), OsError);
}

TEST_F(LoggingSetup, ALinkedLogFileIsRefusedAndItsTargetKept) {
    std::ofstream(root_ / "elsewhere") << "keep";
    fs::create_symlink(root_ / "elsewhere", root_ / "kestrix.log");
    Args args;
    args.directory = root_.string();
    try {
        setup_logging(args);
        ADD_FAILURE() << "opened the log through a link";
    } catch (const OsError& failure) {
        EXPECT_EQ(std::string(failure.what()),
                  "cannot open the log file " + (root_ / "kestrix.log").string() +
                      ": it is a symbolic link; remove it or choose another log folder");
    }
    EXPECT_EQ(read(root_ / "elsewhere"), "keep");
}

TEST_F(LoggingSetup, ANewLogFileIsTheOwnersOnly) {
    Args args;
    args.directory = root_.string();
    const mode_t saved = ::umask(022);
    setup_logging(args);
    ::umask(saved);
    log::info("private");
    log::logger().sinks().clear();
    EXPECT_EQ(fs::status(root_ / "kestrix.log").permissions(),
              fs::perms::owner_read | fs::perms::owner_write);
    EXPECT_EQ(records(root_ / "kestrix.log"), std::vector<std::string>{"[INFO   ] private"});
}

TEST_F(LoggingSetup, ARecordThatCannotBeWrittenIsDroppedWithANotice) {
    Args args;
    args.directory = root_.string();
    setup_logging(args);
    const int full = ::open("/dev/full", O_WRONLY | O_CLOEXEC);
    ASSERT_GE(full, 0) << "/dev/full is needed to provoke a failed write";
    log::logger().sinks()[0] = std::make_shared<LogFileSink>(full, "/dev/full");
    log::logger().sinks()[0]->set_formatter(std::make_unique<spdlog::pattern_formatter>());
    testing::internal::CaptureStderr();
    log::info("lost");
    log::warning("shown");
    const std::string notice =
        "kestrix: a log record could not be written: cannot write /dev/full: No space left on device\n";
    // The console output still gets its record after the file output failed.
    EXPECT_EQ(testing::internal::GetCapturedStderr(), notice + notice + "[WARNING] shown\n");
}

struct VerbosityCase {
    int verbosity;
    std::vector<std::string> file;
    std::string console;
};

TEST_F(LoggingSetup, VerbositySetsBothThresholds) {
    const std::vector<VerbosityCase> cases = {
        {0,
         {"[INFO   ] New logfile level: INFO", "[INFO   ] info", "[WARNING] warning", "[ERROR  ] error"},
         "[WARNING] warning\n[ERROR] error\n"},
        {1,
         {"[INFO   ] New logfile level: DEBUG", "[DEBUG  ] New console log level: INFO", "[DEBUG  ] debug",
          "[INFO   ] info", "[WARNING] warning", "[ERROR  ] error"},
         "[INFO] info\n[WARNING] warning\n[ERROR] error\n"},
        {2,
         {"[INFO   ] New logfile level: DEBUG", "[DEBUG  ] New console log level: DEBUG", "[DEBUG  ] debug",
          "[INFO   ] info", "[WARNING] warning", "[ERROR  ] error"},
         "[DEBUG] New console log level: DEBUG\n[DEBUG] debug\n[INFO] info\n[WARNING] warning\n"
         "[ERROR] error\n"},
    };
    for (const auto& c : cases) {
        const fs::path directory = root_ / std::to_string(c.verbosity);
        const std::string console = console_of(directory, [&] {
            logging_verbosity(c.verbosity);
            log::debug("debug");
            log::info("info");
            log::warning("warning");
            log::error("error");
        });
        EXPECT_EQ(records(directory / "kestrix.log"), c.file) << "verbosity " << c.verbosity;
        EXPECT_EQ(console, c.console) << "verbosity " << c.verbosity;
    }
}

// The console shows a failure's text alone; its trace, which names the
// program's source files, goes to the file as a DEBUG record.
TEST_F(LoggingSetup, FailureRecordShowsItsTextAndKeepsItsTraceForTheFile) {
    const std::string console =
        console_of(root_, [] { log::failure(GarminException("Bad return code (201) for: https://x/y")); });
    const std::string file = read(root_ / "kestrix.log");
    EXPECT_EQ(console, "[ERROR] Bad return code (201) for: https://x/y\n");
    EXPECT_NE(file.find("[ERROR  ] Bad return code (201) for: https://x/y\n"), std::string::npos) << file;
    EXPECT_NE(file.find("[DEBUG  ] GarminException: Bad return code (201) for: https://x/y\n  raised in "),
              std::string::npos)
        << file;
    EXPECT_NE(file.find("test_logging.cpp"), std::string::npos) << file;
}

TEST_F(LoggingSetup, FailureTraceStaysOutOfTheFileAtVerbosity0) {
    const std::string console = console_of(root_, [] {
        logging_verbosity(0);
        log::failure(GarminException("Bad return code (201) for: https://x/y"));
    });
    const std::string file = read(root_ / "kestrix.log");
    EXPECT_EQ(console, "[ERROR] Bad return code (201) for: https://x/y\n");
    EXPECT_NE(file.find("[ERROR  ] Bad return code (201) for: https://x/y\n"), std::string::npos) << file;
    EXPECT_EQ(file.find("raised in"), std::string::npos) << file;
}

TEST_F(LoggingSetup, FileOnlyRecordsNeverReachTheConsole) {
    const std::string console = console_of(root_, [] {
        logging_verbosity(2);
        log::to_file_only(log::Level::error, "ended");
        log::to_file_only(log::Level::debug, "detail");
    });
    EXPECT_EQ(console, "[DEBUG] New console log level: DEBUG\n");
    const std::vector<std::string> file = records(root_ / "kestrix.log");
    ASSERT_GE(file.size(), 2U);
    EXPECT_EQ(file[file.size() - 2], "[ERROR  ] ended");
    EXPECT_EQ(file.back(), "[DEBUG  ] detail");
}

TEST(FileOnlyRecord, GoesNowhereBeforeLoggingIsSetUp) {
    log::logger().sinks().clear();
    testing::internal::CaptureStderr();
    log::to_file_only(log::Level::error, "ended");
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "");
}

}  // namespace
}  // namespace kestrix::run
