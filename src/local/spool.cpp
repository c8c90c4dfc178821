#include "local/spool.hpp"

#include <cerrno>
#include <cstring>

#include <fcntl.h>
#include <unistd.h>

#include "util/errors.hpp"
#include "util/files.hpp"

namespace kestrix::local {

namespace {

int make_unlinked(const std::string& folder) {
    const std::string name = util::temporary_name_for(util::in_directory(folder, SPOOL_NAME));
    const int fd = ::open(name.c_str(), O_RDWR | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
    if (fd < 0) throw OsError("cannot make " + name + ": " + std::strerror(errno));
    if (::unlink(name.c_str()) != 0) {
        const int error = errno;
        ::close(fd);
        throw OsError("cannot remove " + name + ": " + std::strerror(error));
    }
    return fd;
}

}  // namespace

Spool::Spool(const std::string& folder) : file_(make_unlinked(folder)) {}

SpoolSlice Spool::keep(std::string_view bytes) {
    if (broken_) throw OsError("the spool of local files is not written any more");
    const SpoolSlice slice{size_, bytes.size()};
    std::size_t done = 0;
    while (done < bytes.size()) {
        const ssize_t wrote =
            ::pwrite(file_.get(), bytes.data() + done, bytes.size() - done, static_cast<off_t>(size_ + done));
        if (wrote < 0 && errno == EINTR) continue;
        if (wrote <= 0) {
            broken_ = true;
            throw OsError(std::string("cannot keep a local file aside: ") +
                          std::strerror(wrote < 0 ? errno : ENOSPC));
        }
        done += static_cast<std::size_t>(wrote);
    }
    size_ += bytes.size();
    return slice;
}

std::string Spool::read(const SpoolSlice& slice) const {
    std::string bytes(slice.size, '\0');
    std::size_t done = 0;
    while (done < bytes.size()) {
        const ssize_t got = ::pread(file_.get(), bytes.data() + done, bytes.size() - done,
                                    static_cast<off_t>(slice.offset + done));
        if (got < 0 && errno == EINTR) continue;
        if (got <= 0)
            throw OsError(std::string("cannot read a local file kept aside: ") +
                          (got < 0 ? std::strerror(errno) : "it is shorter than it was"));
        done += static_cast<std::size_t>(got);
    }
    return bytes;
}

}  // namespace kestrix::local
