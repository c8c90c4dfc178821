#pragma once
// The one JSON value type of the program: member order kept, integers and
// floating-point numbers kept apart.

#include <nlohmann/json.hpp>

namespace kestrix {

using Json = nlohmann::ordered_json;

}  // namespace kestrix
