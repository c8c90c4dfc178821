#include "util/durable_file.hpp"

#include <cerrno>
#include <filesystem>

#include <fcntl.h>
#include <unistd.h>

#include "util/descriptor.hpp"
#include "util/errors.hpp"
#include "util/files.hpp"

namespace kestrix::util {

namespace {

// The folder's descriptor, which the caller owns.
int open_folder(const std::string& folder) {
    const int fd = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0) throw os_error("cannot open", folder, errno);
    return fd;
}

void fdatasync_file(int fd, const std::string& name) {
    if (::fdatasync(fd) != 0) throw os_error("cannot sync", name, errno);
}

void fsync_folder(const std::string& folder) {
    const Descriptor opened(open_folder(folder));
    if (::fsync(opened.get()) != 0) throw os_error("cannot sync", folder, errno);
}

void sync_file_system(const std::string& folder) {
    const Descriptor opened(open_folder(folder));
    if (::syncfs(opened.get()) != 0) throw os_error("cannot sync", folder, errno);
}

// The folder that holds filename, "." for a bare name.
std::string folder_of(const std::string& filename) {
    const std::filesystem::path parent = std::filesystem::path(filename).parent_path();
    return parent.empty() ? std::string(".") : parent.string();
}

}  // namespace

const Syncs& real_syncs() {
    static const Syncs syncs{fdatasync_file, fsync_folder, sync_file_system};
    return syncs;
}

int replace_durably(const std::string& filename, std::string_view content, mode_t permissions,
                    const Syncs& syncs) {
    const std::string temporary = temporary_name_for(filename);
    // A file of the temporary name can only be left by an earlier process
    // that had this one's id; O_EXCL and O_NOFOLLOW keep anything planted
    // there from receiving the bytes.
    constexpr int flags = O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC;
    int fd = ::open(temporary.c_str(), flags, permissions);
    if (fd < 0 && errno == EEXIST && ::unlink(temporary.c_str()) == 0)
        fd = ::open(temporary.c_str(), flags, permissions);
    if (fd < 0) throw os_error("cannot write", filename, errno);
    try {
        write_all(fd, content, filename);
        syncs.file(fd, filename);
        if (::rename(temporary.c_str(), filename.c_str()) != 0)
            throw os_error("cannot write", filename, errno);
    } catch (...) {
        ::close(fd);
        ::unlink(temporary.c_str());
        throw;
    }
    try {
        syncs.folder(folder_of(filename));
    } catch (...) {
        ::close(fd);
        throw;
    }
    return fd;
}

}  // namespace kestrix::util
