/*
 * Passes records to one spdlog logger, created on first use without sinks, so nothing is written
 * until a sink is added. The ordinary path goes through the logger to every sink whose level
 * admits the record. A second path hands a record straight to the first sink, which a failure uses
 * to keep its trace out of the others.
 */
#include "util/log.hpp"

#include <cstdio>
#include <memory>

#include <spdlog/logger.h>
#include <spdlog/sinks/sink.h>

#include "util/errors.hpp"

namespace kestrix::log {

spdlog::level::level_enum to_spdlog(Level level) {
    switch (level) {
        case Level::debug:
            return spdlog::level::debug;
        case Level::info:
            return spdlog::level::info;
        case Level::warning:
            return spdlog::level::warn;
        case Level::error:
            return spdlog::level::err;
    }
    return spdlog::level::err;
}

std::string_view level_name(Level level) {
    switch (level) {
        case Level::debug:
            return "DEBUG";
        case Level::info:
            return "INFO";
        case Level::warning:
            return "WARNING";
        case Level::error:
            return "ERROR";
    }
    return "ERROR";
}

spdlog::logger& logger() {
    // Every record reaches the outputs; each output applies its own threshold.
    static const std::shared_ptr<spdlog::logger> instance = [] {
        auto made = std::make_shared<spdlog::logger>("kestrix");
        made->set_level(spdlog::level::debug);
        made->flush_on(spdlog::level::trace);  // every record is written through at once
        return made;
    }();
    return *instance;
}

bool enabled(Level level) {
    const auto wanted = to_spdlog(level);
    // One sink that would take the level is enough; without sinks the answer is false.
    for (const auto& sink : logger().sinks()) {
        if (sink->should_log(wanted)) return true;
    }
    return false;
}

void write(Level level, std::string_view message) {
    logger().log(to_spdlog(level), message);
}

void to_file_only(Level level, std::string_view message) {
    auto& sinks = logger().sinks();
    if (sinks.empty()) return;
    // The order of the sinks matters: the file's must stand at the front.
    spdlog::sinks::sink& file = *sinks.front();
    const auto wanted = to_spdlog(level);
    if (!file.should_log(wanted)) return;
    try {
        // Bypassing the logger also bypasses its flush_on and its catching of sink errors, so both
        // are done here.
        file.log(spdlog::details::log_msg(logger().name(), wanted, message));
        file.flush();
    } catch (const std::exception& problem) {
        std::fprintf(stderr, "kestrix: a log record could not be written: %s\n", problem.what());
    }
}

void failure(const std::exception& failure) {
    write(Level::error, failure.what());
    to_file_only(Level::debug, failure_trace(failure));
}

}  // namespace kestrix::log
