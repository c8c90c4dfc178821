#pragma once

namespace kestrix {

inline constexpr const char* SCRIPT_VERSION = "4.1.0";

}  // namespace kestrix
