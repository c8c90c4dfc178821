#include "util/files.hpp"

#include <cerrno>
#include <cstring>
#include <fstream>
#include <sstream>

#include <unicode/ustring.h>
#include <unicode/utypes.h>

#include "util/errors.hpp"

namespace kestrix::util {

std::string read_file(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    if (!in) throw OsError("cannot read " + path + ": " + std::strerror(errno));
    std::ostringstream content;
    content << in.rdbuf();
    if (in.bad()) throw OsError("cannot read " + path + ": " + std::strerror(errno));
    return std::move(content).str();
}

bool is_valid_utf8(std::string_view text) {
    if (text.size() > static_cast<std::size_t>(INT32_MAX)) return false;
    UErrorCode status = U_ZERO_ERROR;
    int32_t needed = 0;
    // Measuring the UTF-16 length validates every byte sequence on the way.
    u_strFromUTF8(nullptr, 0, &needed, text.data(), static_cast<int32_t>(text.size()), &status);
    return status == U_BUFFER_OVERFLOW_ERROR || status == U_ZERO_ERROR ||
           status == U_STRING_NOT_TERMINATED_WARNING;
}

void require_utf8(std::string_view text, std::string_view what) {
    if (!is_valid_utf8(text)) throw Failure(std::string(what) + " is not valid UTF-8");
}

}  // namespace kestrix::util
