#pragma once
// Collects the log records made while it lives, one "<level> <message>" line
// each ("warning Unknown parentType ...").

#include <algorithm>
#include <memory>
#include <sstream>
#include <string>

#include <spdlog/logger.h>
#include <spdlog/sinks/ostream_sink.h>

#include "util/log.hpp"

namespace kestrix::csv::testing_log {

class LogCapture {
public:
    LogCapture() : sink_(std::make_shared<spdlog::sinks::ostream_sink_st>(lines_)) {
        sink_->set_pattern("%l %v");
        log::logger().sinks().push_back(sink_);
    }
    ~LogCapture() {
        auto& sinks = log::logger().sinks();
        sinks.erase(std::remove(sinks.begin(), sinks.end(), sink_), sinks.end());
    }
    LogCapture(const LogCapture&) = delete;
    LogCapture& operator=(const LogCapture&) = delete;
    std::string lines() const { return lines_.str(); }

private:
    std::ostringstream lines_;
    std::shared_ptr<spdlog::sinks::ostream_sink_st> sink_;
};

}  // namespace kestrix::csv::testing_log
