#pragma once
// A FIT file with the 12-byte header of older devices, which has no checksum
// of its own; the tests' encoder writes the 14-byte form.

#include <string>

#include "fit_encoder.hpp"

namespace kestrix::testing_support {

// The same file with its header's checksum taken out and its size byte 12;
// the file's checksum is made again over the shorter bytes.
inline std::string with_12_byte_header(const std::string& file) {
    std::string shorter = file.substr(0, 12) + file.substr(14, file.size() - 14 - 2);
    shorter[0] = 12;
    return shorter + FitEncoder::little(fit_crc(shorter), 2);
}

}  // namespace kestrix::testing_support
