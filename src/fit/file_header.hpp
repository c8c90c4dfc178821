#pragma once
// The header that opens every FIT file: the one test of whether bytes are a
// FIT file, for the reader and for those who only need to tell one apart.

#include <cstddef>
#include <cstdint>
#include <string_view>

namespace kestrix::fit {

// The size of the FIT file header at the bytes' start, or 0 when they do not
// start with one. Byte 0 is the size: 12 in older files, 14 with the header's
// checksum, and at least 12 always (the protocol lets later versions add
// more); bytes 8 to 11 are ".FIT". A size that runs past the bytes is none.
inline std::size_t file_header_size(std::string_view bytes) {
    constexpr std::size_t smallest = 12;
    if (bytes.size() < smallest) return 0;
    const std::size_t size = static_cast<std::uint8_t>(bytes[0]);
    if (size < smallest || size > bytes.size() || bytes.substr(8, 4) != ".FIT") return 0;
    return size;
}

// True when the bytes begin with a FIT file header.
inline bool is_fit_file(std::string_view bytes) {
    return file_header_size(bytes) != 0;
}

}  // namespace kestrix::fit
