#include "util/files.hpp"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <utility>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include "util/errors.hpp"

namespace kestrix::util {

namespace {

// Closes the descriptor on every way out.
class Descriptor {
public:
    explicit Descriptor(int fd) : fd_(fd) {}
    Descriptor(const Descriptor&) = delete;
    Descriptor& operator=(const Descriptor&) = delete;
    ~Descriptor() {
        if (fd_ >= 0) ::close(fd_);
    }
    int get() const { return fd_; }
    // Closes now, so that a failing close can be reported; gives its errno or 0.
    int close() {
        const int result = ::close(fd_);
        fd_ = -1;
        return result == 0 ? 0 : errno;
    }

private:
    int fd_;
};

OsError os_error(std::string_view what, const std::string& path, int error) {
    return OsError(std::string(what) + " " + path + ": " + std::strerror(error));
}

// Reads up to `size` bytes, fewer only at the end of the file. A short read
// from a regular file is its end, which spares asking again to hear so.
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

// True when filename is a regular file (not a link) that holds exactly these
// bytes. Rewriting such a file would only cost a new inode and, on ext4, an
// early flush of the data that replaces it.
bool holds_already(const std::string& filename, std::string_view content) {
    const Descriptor file(::open(filename.c_str(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC));
    if (file.get() < 0) return false;
    struct stat info {};
    if (::fstat(file.get(), &info) != 0 || !S_ISREG(info.st_mode)) return false;
    if (static_cast<std::size_t>(info.st_size) != content.size()) return false;
    try {
        return read_up_to(file.get(), content.size() + 1, filename, true) == content;
    } catch (const OsError&) {
        return false;  // then it is simply written anew
    }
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

std::string read_file(const std::string& path) { return *read_whole(path, false); }

std::optional<std::string> read_file_if_present(const std::string& path) { return read_whole(path, true); }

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
    std::string name = ".";
    name += target.filename().string();
    name += ".kestrix-";
    name += process;
    return (target.parent_path() / name).string();
}

namespace {

// Writes content whole into the spare file beside filename, reusing it: it
// keeps its blocks and is cut only when its old text was longer; the cut
// costs even when it changes nothing. On any failure the spare is removed and
// OsError names filename.
void fill_spare(const std::string& spare, std::string_view content, const std::string& filename) {
    Descriptor file(::open(spare.c_str(), O_WRONLY | O_CREAT | O_NOFOLLOW | O_CLOEXEC, 0666));
    if (file.get() < 0) throw os_error("cannot write", filename, errno);
    try {
        struct stat before {};
        if (::fstat(file.get(), &before) != 0) throw os_error("cannot write", filename, errno);
        write_all(file.get(), content, filename);
        if (static_cast<std::size_t>(before.st_size) > content.size() &&
            ::ftruncate(file.get(), static_cast<off_t>(content.size())) != 0) {
            throw os_error("cannot write", filename, errno);
        }
    } catch (...) {
        ::unlink(spare.c_str());
        throw;
    }
    if (const int error = file.close(); error != 0) {
        ::unlink(spare.c_str());
        throw os_error("cannot write", filename, error);
    }
}

// Puts the temporary file in filename's place, or removes it and raises.
void move_into_place(const std::string& temporary, const std::string& filename) {
    if (::rename(temporary.c_str(), filename.c_str()) != 0) {
        const int error = errno;
        ::unlink(temporary.c_str());
        throw os_error("cannot write", filename, error);
    }
}

}  // namespace

AtomicFile::AtomicFile(std::string filename)
    : filename_(std::move(filename)), temporary_(temporary_name_for(filename_)) {
    // Always a fresh file, so the bytes never go through a link planted under
    // the temporary name. One left there by an earlier process of the same id
    // that died mid-write is stale and goes.
    const int flags = O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC;
    fd_ = ::open(temporary_.c_str(), flags, 0666);
    if (fd_ < 0 && errno == EEXIST) {
        ::unlink(temporary_.c_str());
        fd_ = ::open(temporary_.c_str(), flags, 0666);
    }
    if (fd_ < 0) throw os_error("cannot write", filename_, errno);
}

AtomicFile::~AtomicFile() {
    if (fd_ >= 0) ::close(fd_);
    if (!committed_) ::unlink(temporary_.c_str());
}

void AtomicFile::write(std::string_view bytes) { write_all(fd_, bytes, filename_); }

void AtomicFile::commit() {
    const int closed = ::close(fd_) == 0 ? 0 : errno;
    fd_ = -1;
    if (closed != 0) throw os_error("cannot write", filename_, closed);
    if (::rename(temporary_.c_str(), filename_.c_str()) != 0) throw os_error("cannot write", filename_, errno);
    committed_ = true;
}

void write_to_file(const std::string& filename, std::string_view content, Mode mode, std::int64_t file_time) {
    if (mode == Mode::text) require_utf8(content, "the text for " + filename);
    if (holds_already(filename, content)) {
        if (file_time != 0) set_file_time(filename, file_time);
        return;
    }
    AtomicFile file(filename);
    file.write(content);
    file.commit();
    if (file_time != 0) set_file_time(filename, file_time);
}

void rewrite_file(const std::string& filename, std::string_view content) {
    require_utf8(content, "the text for " + filename);
    const std::string spare = temporary_name_for(filename);
    fill_spare(spare, content, filename);
    // Trading places keeps the old inode, and its blocks, for the next turn.
    // The first time, and on file systems that cannot exchange, the spare
    // simply replaces the file.
    if (::renameat2(AT_FDCWD, spare.c_str(), AT_FDCWD, filename.c_str(), RENAME_EXCHANGE) == 0) return;
    move_into_place(spare, filename);
}

void remove_spare(const std::string& filename) { ::unlink(temporary_name_for(filename).c_str()); }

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
