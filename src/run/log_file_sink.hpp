#pragma once
// The log file output: records appended with one write each to a descriptor
// that the sink owns.

#include <mutex>
#include <string>

#include <spdlog/details/null_mutex.h>
#include <spdlog/sinks/base_sink.h>

namespace kestrix::run {

class LogFileSink final : public spdlog::sinks::base_sink<spdlog::details::null_mutex> {
public:
    // Takes over fd, open for appending; name appears in failure messages.
    LogFileSink(int fd, std::string name) noexcept;
    ~LogFileSink() override;
    LogFileSink(const LogFileSink&) = delete;
    LogFileSink& operator=(const LogFileSink&) = delete;

protected:
    // Writes the formatted record at once; a failed write raises OsError,
    // which the logger reports and survives.
    void sink_it_(const spdlog::details::log_msg& msg) override;
    void flush_() override {}

private:
    int fd_;
    std::string name_;
};

}  // namespace kestrix::run
