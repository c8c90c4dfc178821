#pragma once
// The file-writing operation that the catalogue and the export take as an
// argument, so that tests can record the writes instead of making them.

#include <cstdint>
#include <functional>
#include <string>
#include <string_view>

#include "util/files.hpp"

namespace kestrix::util {

// Takes the parameters of write_to_file, which is what the program passes.
using FileWriter = std::function<void(const std::string& filename, std::string_view content, Mode mode,
                                      std::int64_t file_time)>;

}  // namespace kestrix::util
