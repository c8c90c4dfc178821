#include "util/files.hpp"

#include <cerrno>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <sstream>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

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

std::string in_directory(std::string_view directory, std::string_view name) {
    return (std::filesystem::path(directory) / name).string();
}

void write_all(int fd, std::string_view bytes, const std::string& name) {
    while (!bytes.empty()) {
        const ssize_t written = ::write(fd, bytes.data(), bytes.size());
        if (written < 0) {
            if (errno == EINTR) continue;
            throw OsError("cannot write " + name + ": " + std::strerror(errno));
        }
        bytes.remove_prefix(static_cast<std::size_t>(written));
    }
}

std::string temporary_name_for(const std::string& filename) {
    static const std::string process = std::to_string(::getpid());
    const std::filesystem::path target(filename);
    return (target.parent_path() / ("." + target.filename().string() + ".kestrix-" + process)).string();
}

void write_to_file(const std::string& filename, std::string_view content, Mode mode, std::int64_t file_time) {
    if (mode == Mode::text) require_utf8(content, "the text for " + filename);
    const std::filesystem::path target(filename);
    const std::filesystem::path temporary = temporary_name_for(filename);
    const int fd = ::open(temporary.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0666);
    if (fd < 0) throw OsError("cannot write " + filename + ": " + std::strerror(errno));
    try {
        write_all(fd, content, filename);
    } catch (...) {
        ::close(fd);
        ::unlink(temporary.c_str());
        throw;
    }
    if (::close(fd) != 0) {
        const int error = errno;
        ::unlink(temporary.c_str());
        throw OsError("cannot write " + filename + ": " + std::strerror(error));
    }
    if (::rename(temporary.c_str(), target.c_str()) != 0) {
        const int error = errno;
        ::unlink(temporary.c_str());
        throw OsError("cannot write " + filename + ": " + std::strerror(error));
    }
    if (file_time != 0) set_file_time(filename, file_time);
}

bool is_valid_utf8(std::string_view text) {
    // Every data file and document passes through here, so this runs at
    // memory speed: ASCII stretches go eight bytes at a time, and the few
    // multi-byte sequences are checked by the well-formedness table of
    // Unicode (no overlong forms, no surrogates, nothing above U+10FFFF).
    const auto* p = reinterpret_cast<const unsigned char*>(text.data());
    const auto* const end = p + text.size();
    while (p < end) {
        while (end - p >= 8) {
            std::uint64_t word = 0;
            std::memcpy(&word, p, 8);
            if ((word & 0x8080808080808080ULL) != 0) break;
            p += 8;
        }
        if (p == end) break;
        const unsigned char lead = *p;
        if (lead < 0x80) {
            ++p;
            continue;
        }
        int trail = 0;
        unsigned char low = 0x80;   // the allowed range of the second byte
        unsigned char high = 0xBF;
        if (lead >= 0xC2 && lead <= 0xDF) {
            trail = 1;
        } else if (lead >= 0xE0 && lead <= 0xEF) {
            trail = 2;
            if (lead == 0xE0) low = 0xA0;   // overlong
            if (lead == 0xED) high = 0x9F;  // surrogates
        } else if (lead >= 0xF0 && lead <= 0xF4) {
            trail = 3;
            if (lead == 0xF0) low = 0x90;   // overlong
            if (lead == 0xF4) high = 0x8F;  // above U+10FFFF
        } else {
            return false;
        }
        if (end - p <= trail) return false;
        if (p[1] < low || p[1] > high) return false;
        for (int k = 2; k <= trail; ++k) {
            if ((p[k] & 0xC0) != 0x80) return false;
        }
        p += trail + 1;
    }
    return true;
}

void require_utf8(std::string_view text, std::string_view what) {
    if (!is_valid_utf8(text)) throw Failure(std::string(what) + " is not valid UTF-8");
}

}  // namespace kestrix::util
