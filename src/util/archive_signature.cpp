#include "util/archive_signature.hpp"

namespace kestrix::util {

namespace {

constexpr std::string_view LOCAL_HEADER("PK\x03\x04", 4);
constexpr std::string_view END_OF_DIRECTORY("PK\x05\x06", 4);
constexpr std::string_view SPANNED("PK\x07\x08", 4);
constexpr std::string_view SPANNED_IN_ONE("PK00", 4);

}  // namespace

bool is_zip_archive(std::string_view bytes) {
    if (bytes.starts_with(SPANNED) || bytes.starts_with(SPANNED_IN_ONE)) bytes.remove_prefix(SPANNED.size());
    return bytes.starts_with(LOCAL_HEADER) || bytes.starts_with(END_OF_DIRECTORY);
}

}  // namespace kestrix::util
