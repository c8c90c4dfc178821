#include "service/saved/state_lock.hpp"

#include <cerrno>
#include <cstring>

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include "util/interrupt.hpp"
#include "util/log.hpp"

namespace kestrix::service {

namespace {

constexpr double POLL_SECONDS = 0.05;

}  // namespace

StateLock::~StateLock() {
    if (fd_ >= 0) ::close(fd_);
}

std::optional<StateLock> lock_in_state_folder(const StateFolder& state, std::string_view name,
                                              std::chrono::seconds patience) {
    if (state.path().empty()) return std::nullopt;
    const std::string path = state.file(name);
    const int fd = ::open(path.c_str(), O_RDWR | O_CREAT | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC, 0600);
    if (fd < 0) {
        if (errno != ENOENT)
            log::warning("{} cannot be locked: {}; going on without", path, std::strerror(errno));
        return std::nullopt;
    }
    StateLock lock(fd);
    struct stat info {};
    if (::fstat(fd, &info) != 0 || !S_ISREG(info.st_mode)) {
        log::warning("{} cannot be locked: it is not a plain file; remove it", path);
        return std::nullopt;
    }
    // Polled rather than blocking, so that Ctrl-C is noticed and a run that
    // hangs while holding the lock cannot hold this one forever.
    const auto deadline = std::chrono::steady_clock::now() + patience;
    for (;;) {
        if (::flock(fd, LOCK_EX | LOCK_NB) == 0) return lock;
        if (errno != EWOULDBLOCK && errno != EINTR) {
            log::warning("{} cannot be locked: {}; going on without", path, std::strerror(errno));
            return std::nullopt;
        }
        if (std::chrono::steady_clock::now() >= deadline) {
            log::warning("Another run has held {} for over {} s; going on without waiting for it", path,
                         patience.count());
            return std::nullopt;
        }
        util::sleep_for(POLL_SECONDS);
    }
}

}  // namespace kestrix::service
