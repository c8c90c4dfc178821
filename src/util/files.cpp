#include "util/files.hpp"
#include "util/ascii_text.hpp"

#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstring>
#include <filesystem>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <simdjson.h>

#include "util/descriptor.hpp"
#include "util/errors.hpp"
#include "util/file_writer.hpp"
#include "util/utf8.hpp"

namespace kestrix::util {

namespace {

constexpr std::string_view TEMPORARY_MARK = ".kestrix-";
constexpr std::size_t PID_DIGITS = 7;  // the kernel's largest pid_max is 4194304
static_assert(MAX_WRITTEN_NAME_BYTES == NAME_MAX - 1 - TEMPORARY_MARK.size() - PID_DIGITS);

// Sets the access and modification time of path; gives errno, or 0.
int set_times(const std::string& path, std::int64_t file_time) {
    const timespec times[2] = {{static_cast<time_t>(file_time), 0}, {static_cast<time_t>(file_time), 0}};
    return ::utimensat(AT_FDCWD, path.c_str(), times, 0) == 0 ? 0 : errno;
}

std::optional<std::string> read_whole(const std::string& path, bool missing_is_nothing) {
    const Descriptor file(::open(path.c_str(), O_RDONLY | O_CLOEXEC));
    if (file.get() < 0 && errno == ENOENT && missing_is_nothing) return std::nullopt;
    if (file.get() < 0) throw os_error("cannot read", path, errno);
    struct stat info {};
    if (::fstat(file.get(), &info) != 0) throw os_error("cannot read", path, errno);
    std::string content;
    if (S_ISREG(info.st_mode)) {
        // One read of the known size and a byte more: coming back short, it has met the end.
        content = read_up_to(file.get(), static_cast<std::size_t>(info.st_size) + 1, path, true);
        if (content.size() <= static_cast<std::size_t>(info.st_size)) return content;
    }
    // A file that grows while it is read, or one of no known size (a pipe).
    for (;;) {
        std::string more = read_up_to(file.get(), std::size_t{64} * 1024, path, false);
        if (more.empty()) return content;
        content += more;
    }
}

}  // namespace

std::string shown_path(const std::string& path) {
    constexpr std::size_t MOST = 300;
    constexpr std::size_t TAIL = 100;
    constexpr std::string_view GAP = "\u2026";
    if (path.size() <= MOST) return path;
    return std::string(utf8_prefix(path, MOST - TAIL - GAP.size())) + std::string(GAP) +
           std::string(utf8_suffix(path, TAIL));
}

OsError os_error(std::string_view what, const std::string& path, int error) {
    return OsError(std::string(what) + " " + shown_path(path) + ": " + std::strerror(error));
}

std::string read_up_to(int fd, std::size_t size, const std::string& path, bool regular) {
    std::string content(size, '\0');
    std::size_t done = 0;
    while (done < size) {
        const std::size_t asked = size - done;
        const ssize_t got = ::read(fd, content.data() + done, asked);
        if (got < 0 && errno == EINTR) continue;
        if (got < 0) throw os_error("cannot read", path, errno);
        if (got == 0) break;
        done += static_cast<std::size_t>(got);
        if (regular && static_cast<std::size_t>(got) < asked) break;
    }
    content.resize(done);
    return content;
}

std::string read_file(const std::string& path) {
    return *read_whole(path, false);
}

std::string read_small_file(const std::string& path, std::size_t max_bytes, std::string_view what) {
    const Descriptor file(::open(path.c_str(), O_RDONLY | O_CLOEXEC));
    if (file.get() < 0) throw os_error("cannot read", path, errno);
    struct stat info {};
    if (::fstat(file.get(), &info) != 0) throw os_error("cannot read", path, errno);
    // A byte more than allowed tells a file that is too large, however it
    // grows and whether or not it has an end (a pipe, a device).
    std::string content;
    while (content.size() <= max_bytes) {
        std::string more =
            read_up_to(file.get(), max_bytes + 1 - content.size(), path, S_ISREG(info.st_mode));
        if (more.empty()) return content;
        content += more;
    }
    throw Failure(std::string(what) + " " + shown_path(path) + " is larger than " +
                  std::to_string(max_bytes >> 20) + " MiB; refused");
}

std::optional<std::string> read_file_if_present(const std::string& path) {
    return read_whole(path, true);
}

std::string in_directory(std::string_view directory, std::string_view name) {
    return (std::filesystem::path(directory) / name).string();
}

int open_for_appending(const std::string& path, mode_t permissions, const std::string& named,
                       std::string_view folder) {
    const int fd = ::open(path.c_str(), O_WRONLY | O_APPEND | O_CREAT | O_NOFOLLOW | O_CLOEXEC, permissions);
    if (fd >= 0) return fd;
    const int error = errno;
    struct stat info {};
    if (error == ELOOP && ::lstat(path.c_str(), &info) == 0 && S_ISLNK(info.st_mode)) {
        throw OsError("cannot open " + named + ": it is a symbolic link; remove it or choose another " +
                      std::string(folder));
    }
    throw OsError("cannot open " + named + ": " + std::strerror(error));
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
    std::string name = ".";
    name += target.filename().string();
    name += TEMPORARY_MARK;
    name += process;
    return (target.parent_path() / name).string();
}

std::optional<pid_t> temporary_name_owner(std::string_view file_name) {
    const auto at = file_name.rfind(TEMPORARY_MARK);
    if (!file_name.starts_with('.') || at == std::string_view::npos || at < 2) return std::nullopt;
    const std::string_view digits = file_name.substr(at + TEMPORARY_MARK.size());
    // Nine digits hold every process id the system hands out.
    if (!all_ascii_digits(digits) || digits.size() > 9) return std::nullopt;
    pid_t pid = 0;
    for (const char digit : digits) pid = pid * 10 + (digit - '0');
    if (pid <= 0) return std::nullopt;
    return pid;
}

AtomicFile::AtomicFile(std::string filename, mode_t permissions)
    : filename_(std::move(filename)), temporary_(temporary_name_for(filename_)) {
    // Always a fresh file: O_EXCL and O_NOFOLLOW keep the bytes from going
    // through anything planted under the temporary name. A file of that name
    // can only be left by an earlier process that had this one's id and died
    // mid-write, so it is removed and the creation tried once more.
    constexpr int flags = O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC;
    fd_ = ::open(temporary_.c_str(), flags, permissions);
    if (fd_ < 0 && errno == EEXIST && ::unlink(temporary_.c_str()) == 0) {
        fd_ = ::open(temporary_.c_str(), flags, permissions);
    }
    if (fd_ < 0) throw os_error("cannot write", filename_, errno);
}

AtomicFile::~AtomicFile() {
    if (fd_ >= 0) ::close(fd_);
    if (!committed_) ::unlink(temporary_.c_str());
}

void AtomicFile::write(std::string_view bytes) {
    write_all(fd_, bytes, filename_);
}

void AtomicFile::commit(std::int64_t file_time) {
    // The bytes reach the disk before the name does: after a power cut the
    // file is either missing (the next run fetches it again) or whole, never
    // an empty file under the finished name that a recovering run would trust.
    if (::fdatasync(fd_) != 0) {
        const int error = errno;
        ::close(fd_);
        fd_ = -1;
        throw os_error("cannot write", filename_, error);
    }
    const int closed = ::close(fd_) == 0 ? 0 : errno;
    fd_ = -1;
    if (closed != 0) throw os_error("cannot write", filename_, closed);
    // Set before the rename, so that the file appears finished, times and all.
    if (file_time != 0) {
        if (const int error = set_times(temporary_, file_time); error != 0) {
            throw os_error("cannot set the time of", filename_, error);
        }
    }
    if (::rename(temporary_.c_str(), filename_.c_str()) != 0)
        throw os_error("cannot write", filename_, errno);
    committed_ = true;
}

namespace {

void write_whole(const std::string& filename, std::string_view content, Mode mode, std::int64_t file_time,
                 mode_t permissions) {
    if (mode == Mode::text) require_utf8(content, "the text for " + filename);
    AtomicFile file(filename, permissions);
    file.write(content);
    file.commit(file_time);
}

}  // namespace

void write_to_file(const std::string& filename, std::string_view content, Mode mode, std::int64_t file_time) {
    write_whole(filename, content, mode, file_time, 0666);
}

void write_private_file(const std::string& filename, std::string_view content, Mode mode,
                        std::int64_t file_time) {
    write_whole(filename, content, mode, file_time, 0600);
}

void write_in_pieces(const std::string& filename, Mode mode, std::int64_t file_time,
                     const PieceProducer& produce) {
    AtomicFile file(filename);
    const std::string what = "the text for " + filename;
    produce([&](std::string_view piece) {
        if (mode == Mode::text) require_utf8(piece, what);
        file.write(piece);
    });
    file.commit(file_time);
}

bool is_valid_utf8(std::string_view text) {
    return simdjson::validate_utf8(text.data(), text.size());
}

void require_utf8(std::string_view text, std::string_view what) {
    if (!is_valid_utf8(text)) throw Failure(std::string(what) + " is not valid UTF-8");
}

}  // namespace kestrix::util
