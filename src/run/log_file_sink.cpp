#include "run/log_file_sink.hpp"

#include <string_view>
#include <utility>

#include <unistd.h>

#include "util/files.hpp"

namespace kestrix::run {

LogFileSink::LogFileSink(int fd, std::string name) noexcept : fd_(fd), name_(std::move(name)) {}

LogFileSink::~LogFileSink() {
    ::close(fd_);
}

void LogFileSink::sink_it_(const spdlog::details::log_msg& msg) {
    spdlog::memory_buf_t record;
    formatter_->format(msg, record);
    util::write_all(fd_, std::string_view(record.data(), record.size()), name_);
}

}  // namespace kestrix::run
