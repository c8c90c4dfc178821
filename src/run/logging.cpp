#include "run/logging.hpp"

#include <ctime>
#include <filesystem>
#include <memory>

#include <fmt/format.h>
#include <spdlog/details/null_mutex.h>
#include <spdlog/logger.h>
#include <spdlog/sinks/base_sink.h>
#include <spdlog/sinks/null_sink.h>

#include "run/log_file_sink.hpp"
#include "util/clock.hpp"
#include "util/console.hpp"
#include "util/errors.hpp"
#include "util/files.hpp"

namespace kestrix::run {

namespace {

log::Level from_spdlog(spdlog::level::level_enum level) {
    switch (level) {
        case spdlog::level::trace:
        case spdlog::level::debug:
            return log::Level::debug;
        case spdlog::level::info:
            return log::Level::info;
        case spdlog::level::warn:
            return log::Level::warning;
        default:
            return log::Level::error;
    }
}

void append(spdlog::memory_buf_t& dest, const std::string& text) {
    dest.append(text.data(), text.data() + text.size());
}

class FileFormat final : public spdlog::formatter {
public:
    void format(const spdlog::details::log_msg& msg, spdlog::memory_buf_t& dest) override {
        append(dest, file_record(msg.time, from_spdlog(msg.level),
                                 std::string_view(msg.payload.data(), msg.payload.size())));
    }
    std::unique_ptr<spdlog::formatter> clone() const override { return std::make_unique<FileFormat>(); }
};

class ConsoleFormat final : public spdlog::formatter {
public:
    void format(const spdlog::details::log_msg& msg, spdlog::memory_buf_t& dest) override {
        append(dest, console_record(from_spdlog(msg.level),
                                    std::string_view(msg.payload.data(), msg.payload.size())));
    }
    std::unique_ptr<spdlog::formatter> clone() const override { return std::make_unique<ConsoleFormat>(); }
};

// Standard error, which shares the terminal with the status line of
// standard output: the line is taken away while a record is written.
class ConsoleSink final : public spdlog::sinks::base_sink<spdlog::details::null_mutex> {
protected:
    void sink_it_(const spdlog::details::log_msg& msg) override {
        spdlog::memory_buf_t text;
        formatter_->format(msg, text);
        util::hide_status_line();
        std::fwrite(text.data(), 1, text.size(), stderr);
        std::fflush(stderr);
        util::restore_status_line();
    }
    void flush_() override { std::fflush(stderr); }
};

std::shared_ptr<spdlog::sinks::sink> console_output() {
    auto output = std::make_shared<ConsoleSink>();
    output->set_formatter(std::make_unique<ConsoleFormat>());
    output->set_level(spdlog::level::warn);
    return output;
}

void install(std::shared_ptr<spdlog::sinks::sink> file_output) {
    auto& logger = log::logger();
    logger.sinks() = {std::move(file_output), console_output()};
    logger.set_level(spdlog::level::debug);
    logger.set_error_handler([](const std::string& problem) {
        std::fprintf(stderr, "kestrix: a log record could not be written: %s\n", problem.c_str());
    });
}

}  // namespace

std::string log_directory(const Args& args) {
    if (args.logpath && !args.logpath->empty()) return *args.logpath;
    return args.directory;
}

void setup_logging(const Args& args) {
    const std::filesystem::path directory = log_directory(args);
    std::error_code error;
    if (!std::filesystem::is_directory(directory, error)) {
        std::filesystem::create_directories(directory, error);
        if (error) {
            throw OsError(
                fmt::format("cannot create the log directory {}: {}", directory.string(), error.message()));
        }
    }
    const std::string file = (directory / "kestrix.log").string();
    // The log holds the account's name and activities: readable by its owner only.
    const int fd = util::open_for_appending(file, 0600, "the log file " + file, "log folder");
    std::shared_ptr<spdlog::sinks::sink> file_output = std::make_shared<LogFileSink>(fd, file);
    file_output->set_formatter(std::make_unique<FileFormat>());
    file_output->set_level(spdlog::level::trace);
    install(std::move(file_output));
}

void setup_console_logging() {
    install(std::make_shared<spdlog::sinks::null_sink_st>());
}

void logging_verbosity(int verbosity, bool quiet) {
    auto& sinks = log::logger().sinks();
    if (sinks.size() < 2) return;
    const auto file_threshold = verbosity > 0 ? log::Level::debug : log::Level::info;
    sinks[0]->set_level(log::to_spdlog(file_threshold));
    log::info("New logfile level: {}", log::level_name(file_threshold));

    const auto console_threshold = quiet           ? log::Level::error
                                   : verbosity > 1 ? log::Level::debug
                                   : verbosity > 0 ? log::Level::info
                                                   : log::Level::warning;
    sinks[1]->set_level(log::to_spdlog(console_threshold));
    log::debug("New console log level: {}", log::level_name(console_threshold));
}

std::string file_record(std::chrono::system_clock::time_point when, log::Level level,
                        std::string_view message) {
    // Milliseconds are cut, not rounded: split at the whole second below `when`.
    const auto whole = std::chrono::floor<std::chrono::seconds>(when);
    const auto millis = std::chrono::duration_cast<std::chrono::milliseconds>(when - whole).count();
    const std::tm local = util::local_time(std::chrono::system_clock::to_time_t(whole));
    const std::string_view name = log::level_name(level).substr(0, 7);
    return fmt::format("{:04d}-{:02d}-{:02d} {:02d}:{:02d}:{:02d},{:03d} [{:<7}] {}\n", local.tm_year + 1900,
                       local.tm_mon + 1, local.tm_mday, local.tm_hour, local.tm_min, local.tm_sec, millis,
                       name, message);
}

std::string console_record(log::Level level, std::string_view message) {
    return fmt::format("[{}] {}\n", log::level_name(level), message);
}

}  // namespace kestrix::run
