#include "util/environment.hpp"

#include <cstdlib>

namespace kestrix::util {

std::optional<std::string> environment_value(const std::string& name) {
    const char* value = std::getenv(name.c_str());  // NOLINT(concurrency-mt-unsafe): one thread
    if (value == nullptr) return std::nullopt;
    return std::string(value);
}

}  // namespace kestrix::util
