#pragma once
// The program's one logging facility. Every layer logs through these calls;
// the run driver decides where the records go (app/logging.hpp). Records made
// before that set-up go nowhere.

#include <exception>
#include <string>
#include <string_view>
#include <utility>

#include <fmt/format.h>

namespace spdlog {
class logger;
namespace level {
enum level_enum : int;
}
}  // namespace spdlog

namespace kestrix::log {

enum class Level { debug, info, warning, error };

// "DEBUG", "INFO", "WARNING" or "ERROR".
std::string_view level_name(Level level);

// The logger behind the facility, for the set-up of its outputs.
spdlog::logger& logger();

// The logger's level for one of ours, for the thresholds of its outputs.
spdlog::level::level_enum to_spdlog(Level level);

// Writes one record with a finished message.
void write(Level level, std::string_view message);

// False when no output would take a record of this level, so callers can skip
// building costly messages.
bool enabled(Level level);

template <typename... Args>
void debug(fmt::format_string<Args...> format, Args&&... args) {
    if (enabled(Level::debug)) write(Level::debug, fmt::format(format, std::forward<Args>(args)...));
}

template <typename... Args>
void info(fmt::format_string<Args...> format, Args&&... args) {
    if (enabled(Level::info)) write(Level::info, fmt::format(format, std::forward<Args>(args)...));
}

template <typename... Args>
void warning(fmt::format_string<Args...> format, Args&&... args) {
    write(Level::warning, fmt::format(format, std::forward<Args>(args)...));
}

template <typename... Args>
void error(fmt::format_string<Args...> format, Args&&... args) {
    write(Level::error, fmt::format(format, std::forward<Args>(args)...));
}

// A failure record: an ERROR record whose message is the failure's text,
// followed on the next lines by its trace (kind, text, origin).
void failure(const std::exception& failure);

}  // namespace kestrix::log
