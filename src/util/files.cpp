#include "util/files.hpp"

#include <cerrno>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <sstream>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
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

void set_file_time(const std::string& filename, std::int64_t file_time) {
    const timespec times[2] = {{static_cast<time_t>(file_time), 0}, {static_cast<time_t>(file_time), 0}};
    if (::utimensat(AT_FDCWD, filename.c_str(), times, 0) != 0) {
        throw OsError("cannot set the time of " + filename + ": " + std::strerror(errno));
    }
}

void write_to_file(const std::string& filename, std::string_view content, Mode mode, std::int64_t file_time) {
    if (mode == Mode::text) require_utf8(content, "the text for " + filename);
    const std::filesystem::path target(filename);
    const std::filesystem::path temporary =
        target.parent_path() / ("." + target.filename().string() + ".kestrix-" + std::to_string(::getpid()));
    {
        const int fd = ::open(temporary.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0666);
        if (fd < 0) throw OsError("cannot write " + filename + ": " + std::strerror(errno));
        std::string_view rest = content;
        while (!rest.empty()) {
            const ssize_t written = ::write(fd, rest.data(), rest.size());
            if (written < 0 && errno == EINTR) continue;
            if (written < 0) {
                const int error = errno;
                ::close(fd);
                ::unlink(temporary.c_str());
                throw OsError("cannot write " + filename + ": " + std::strerror(error));
            }
            rest.remove_prefix(static_cast<std::size_t>(written));
        }
        if (::close(fd) != 0) {
            const int error = errno;
            ::unlink(temporary.c_str());
            throw OsError("cannot write " + filename + ": " + std::strerror(error));
        }
    }
    if (::rename(temporary.c_str(), target.c_str()) != 0) {
        const int error = errno;
        ::unlink(temporary.c_str());
        throw OsError("cannot write " + filename + ": " + std::strerror(error));
    }
    if (file_time != 0) set_file_time(filename, file_time);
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
