#pragma once
// An exclusive lock on one thing in the state folder, shared by every run of
// the user: two runs that renew one saved sign-in take turns, since a refresh
// token works once and the run that loses a race would find its own spent.

#include <chrono>
#include <optional>
#include <string_view>

#include "service/saved/state_folder.hpp"

namespace kestrix::service {

class StateLock {
public:
    explicit StateLock(int fd) noexcept : fd_(fd) {}
    StateLock(StateLock&& other) noexcept : fd_(other.fd_) { other.fd_ = -1; }
    StateLock(const StateLock&) = delete;
    StateLock& operator=(const StateLock&) = delete;
    StateLock& operator=(StateLock&&) = delete;
    // Closing the lock file releases the lock.
    ~StateLock();

private:
    int fd_;
};

// Takes the exclusive lock (flock) of the lock file `name` in the state
// folder, creating it private (0600) and never through a symbolic link; the
// file stays, only the lock goes. Waits while another run holds it, at most
// `patience`; Ctrl-C during the wait raises KeyboardInterrupt. Gives nothing
// when the folder does not exist, the file cannot be opened or the wait ran
// out (a WARNING says so): the caller goes on unlocked, as a single run would.
std::optional<StateLock> lock_in_state_folder(const StateFolder& state, std::string_view name,
                                              std::chrono::seconds patience);

}  // namespace kestrix::service
