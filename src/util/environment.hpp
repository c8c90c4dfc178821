#pragma once
// The process's environment, read in one place.

#include <functional>
#include <optional>
#include <string>

namespace kestrix::util {

// Gives a variable's value, or none when it is not set; the program passes
// environment_value, tests pass fakes.
using Lookup = std::function<std::optional<std::string>(const std::string& name)>;

// The value of the environment variable `name`, or none when it is not set.
std::optional<std::string> environment_value(const std::string& name);

}  // namespace kestrix::util
