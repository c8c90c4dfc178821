#pragma once
// Syncs that write down when each one comes and what the disk held at that
// instant, so that a test sees a sync that is missing or comes too early.

#include <functional>
#include <string>
#include <vector>

#include "util/durable_file.hpp"

namespace kestrix::testing_support {

class SyncLog {
public:
    // `seen` describes the files that matter to the test at the instant of a sync.
    explicit SyncLog(std::function<std::string()> seen = [] { return std::string(); })
        : seen_(std::move(seen)) {}

    // Each sync adds "<file|folder|file system> <name>[: <seen>]".
    util::Syncs syncs() {
        return {[this](int, const std::string& name) { add("file " + name); },
                [this](const std::string& folder) { add("folder " + folder); },
                [this](const std::string& folder) { add("file system " + folder); }};
    }
    // Other steps in the same order, such as the journal's.
    void add(const std::string& event) {
        const std::string seen = seen_();
        events.push_back(seen.empty() ? event : event + ": " + seen);
    }

    std::vector<std::string> events;

private:
    std::function<std::string()> seen_;
};

}  // namespace kestrix::testing_support
