/*
 * Walks a folder tree and unlinks temporary files whose names carry the id of a process that has
 * ended.
 */
#include "util/leftovers.hpp"

#include <cerrno>
#include <filesystem>

#include <signal.h>
#include <unistd.h>

#include "util/files.hpp"
#include "util/log.hpp"

namespace kestrix::util {

namespace {

// Only a process that is gone for certain: one of another user answers EPERM.
bool has_ended(pid_t pid) {
    // Signal 0 delivers nothing and only tests whether the process exists.
    return ::kill(pid, 0) == -1 && errno == ESRCH;
}

}  // namespace

std::vector<std::string> remove_leftover_temporaries(const std::string& directory) {
    namespace fs = std::filesystem;
    std::vector<std::string> removed;
    std::error_code error;
    fs::recursive_directory_iterator walk(directory, fs::directory_options::skip_permission_denied, error);
    for (; !error && walk != fs::recursive_directory_iterator(); walk.increment(error)) {
        const fs::directory_entry& entry = *walk;
        const auto owner = temporary_name_owner(entry.path().filename().string());
        // An ended writer's id may since belong to another process; its file then stays until a
        // later call finds that id free.
        if (!owner || *owner == ::getpid() || !has_ended(*owner)) continue;
        std::error_code status_error;
        const fs::file_status status = entry.symlink_status(status_error);
        // The entry itself is judged, not a link's target, and unlink likewise removes just the
        // link.
        if (status_error || !(fs::is_regular_file(status) || fs::is_symlink(status))) continue;
        const std::string path = entry.path().string();
        if (::unlink(path.c_str()) != 0) continue;
        log::info("Removed {}, left by a run that has ended", path);
        removed.push_back(path);
    }
    return removed;
}

}  // namespace kestrix::util
