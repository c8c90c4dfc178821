#pragma once
// The program's one logging facility. Every layer logs through these calls;
// the run driver decides where the records go (run/logging.hpp). Records made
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

// Writes one record to the file output alone, for what the console already
// shows in another form or what only helps a developer. The file output is
// the logger's first output (run/logging.hpp installs it before the
// console's); without outputs the record goes nowhere.
void to_file_only(Level level, std::string_view message);

// A failure record: an ERROR record whose message is the failure's text, and
// its trace (kinds, texts and origins in the program's sources) as a DEBUG
// record in the file alone, so no source path reaches the console.
void failure(const std::exception& failure);

}  // namespace kestrix::log
