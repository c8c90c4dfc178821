#include "util/one_member_zip.hpp"

#include <algorithm>
#include <cstdio>
#include <ctime>
#include <memory>
#include <utility>

#include <zip.h>

#include "util/errors.hpp"

namespace kestrix::util {

namespace {

struct SourceFreer {
    void operator()(zip_source_t* source) const { zip_source_free(source); }
};

[[noreturn]] void fail(const char* step, zip_error_t* error) {
    const std::string reason = zip_error_strerror(error);
    zip_error_fini(error);
    throw Failure(std::string("cannot make a ZIP archive (") + step + "): " + reason);
}

// A ZIP member's time is a DOS date and time without a zone: written from
// the UTC fields, not through the local zone libzip would use. DOS dates
// begin in 1980 and end in 2107.
std::pair<zip_uint16_t, zip_uint16_t> dos_date_time(std::int64_t seconds) {
    constexpr std::int64_t first = 315532800;  // 1980-01-01
    constexpr std::int64_t last = 4354819199;  // 2107-12-31T23:59:59
    const auto clamped = static_cast<std::time_t>(std::clamp(seconds, first, last));
    std::tm utc{};
    ::gmtime_r(&clamped, &utc);
    const auto date =
        static_cast<zip_uint16_t>(((utc.tm_year - 80) << 9) | ((utc.tm_mon + 1) << 5) | utc.tm_mday);
    const auto time = static_cast<zip_uint16_t>((utc.tm_hour << 11) | (utc.tm_min << 5) | (utc.tm_sec / 2));
    return {date, time};
}

}  // namespace

std::string one_member_zip(const std::string& member_name, std::string_view content, std::int64_t time) {
    zip_error_t error;
    zip_error_init(&error);
    // The buffer source is kept past zip_close, which writes the archive into it.
    std::unique_ptr<zip_source_t, SourceFreer> buffer(zip_source_buffer_create(nullptr, 0, 0, &error));
    if (!buffer) fail("buffer", &error);
    zip_t* archive = zip_open_from_source(buffer.get(), ZIP_TRUNCATE, &error);
    if (archive == nullptr) fail("open", &error);
    zip_source_keep(buffer.get());
    zip_source_t* member = zip_source_buffer(archive, content.data(), content.size(), 0);
    const auto [dos_date, dos_time] = dos_date_time(time);
    const zip_int64_t index =
        member == nullptr ? -1 : zip_file_add(archive, member_name.c_str(), member, ZIP_FL_ENC_UTF_8);
    if (index < 0 ||
        zip_file_set_dostime(archive, static_cast<zip_uint64_t>(index), dos_time, dos_date, 0) < 0) {
        if (member != nullptr && index < 0) zip_source_free(member);
        zip_error_set(&error, zip_error_code_zip(zip_get_error(archive)), 0);
        zip_discard(archive);
        fail("member", &error);
    }
    if (zip_close(archive) < 0) {
        zip_error_set(&error, zip_error_code_zip(zip_get_error(archive)), 0);
        zip_discard(archive);
        fail("close", &error);
    }
    std::string bytes;
    if (zip_source_open(buffer.get()) < 0) fail("read", zip_source_error(buffer.get()));
    zip_source_seek(buffer.get(), 0, SEEK_END);
    const zip_int64_t size = zip_source_tell(buffer.get());
    zip_source_seek(buffer.get(), 0, SEEK_SET);
    bytes.resize(size > 0 ? static_cast<std::size_t>(size) : 0);
    const zip_int64_t read = zip_source_read(buffer.get(), bytes.data(), bytes.size());
    zip_source_close(buffer.get());
    if (read != size) throw Failure("cannot make a ZIP archive (read): short read");
    zip_error_fini(&error);
    return bytes;
}

}  // namespace kestrix::util
