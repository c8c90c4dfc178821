#include "service/saved/state_folder.hpp"

#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <filesystem>

#include <dirent.h>
#include <fcntl.h>
#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

#include <fmt/format.h>

#include "util/descriptor.hpp"
#include "util/environment.hpp"
#include "util/errors.hpp"
#include "util/files.hpp"
#include "util/log.hpp"

namespace kestrix::service {

namespace {

// Nothing the program keeps here comes near this; a bigger file is not ours.
constexpr off_t LARGEST_FILE = off_t{1024} * 1024;

using util::Descriptor;
using util::os_error;

// Why the folder cannot be trusted, or "" when it can (or does not exist).
std::string folder_problem(const std::string& path) {
    struct stat info {};
    if (::stat(path.c_str(), &info) != 0) return "";
    return state_folder_problem(info, path, ::geteuid());
}

// Creates the folder and its missing parents, each private to the user.
void make_folder(const std::string& path) {
    const std::filesystem::path folder(path);
    std::filesystem::path built;
    for (const auto& part : folder) {
        built /= part;
        if (::mkdir(built.c_str(), 0700) != 0 && errno != EEXIST) {
            throw os_error("cannot create the state folder", built.string(), errno);
        }
    }
}

bool kept_as_is(unsigned char c) {
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '@' ||
           c == '.' || c == '-';
}

std::string encoded_part(std::string_view text) {
    std::string out;
    for (const char c : text) {
        const auto byte = static_cast<unsigned char>(c);
        out += kept_as_is(byte) ? std::string(1, c) : fmt::format("%{:02X}", byte);
    }
    return out;
}

// FNV-1a: enough to keep two long user names apart, since the documents
// also hold the user name and are checked against it.
std::uint64_t name_hash(std::string_view text) {
    std::uint64_t hash = 0xcbf29ce484222325ULL;
    for (const char c : text) {
        hash ^= static_cast<unsigned char>(c);
        hash *= 0x100000001b3ULL;
    }
    return hash;
}

}  // namespace

std::optional<std::string> home_folder(const Lookup& lookup) {
    if (auto home = lookup("HOME"); home && !home->empty()) return home;
    const passwd* entry = ::getpwuid(::geteuid());  // NOLINT(concurrency-mt-unsafe): one thread
    if (entry != nullptr && entry->pw_dir != nullptr && entry->pw_dir[0] != '\0')
        return std::string(entry->pw_dir);
    return std::nullopt;
}

std::string state_folder_problem(const struct stat& info, const std::string& path, uid_t user) {
    if (!S_ISDIR(info.st_mode)) return "it is not a folder; remove it";
    if (info.st_uid != user) return "it belongs to another user; remove it";
    if ((info.st_mode & 022) != 0)
        return "group or others can write to it; make it private with chmod 700 " + path;
    return "";
}

std::string state_file_problem(const struct stat& info, const std::string& path, uid_t user) {
    if (!S_ISREG(info.st_mode)) return "it is not a plain file; remove it";
    if (info.st_uid != user) return "it belongs to another user; remove it";
    if ((info.st_mode & 077) != 0) {
        return "group or others can read or write it; make it private with chmod 600 " + path +
               ", or remove it";
    }
    if (info.st_size > LARGEST_FILE) return "it is far bigger than anything kestrix keeps there; remove it";
    return "";
}

std::string state_file_name(std::string_view kind, std::string_view domain, std::string_view user_name,
                            std::string_view suffix) {
    const std::string head = std::string(kind) + "_" + encoded_part(domain);
    if (user_name.empty()) return head + std::string(suffix);
    std::string user = encoded_part(user_name);
    const std::size_t fixed = head.size() + 1 + suffix.size();
    const std::size_t room = fixed < util::MAX_WRITTEN_NAME_BYTES ? util::MAX_WRITTEN_NAME_BYTES - fixed : 0;
    if (user.size() > room) {
        const std::string hash = fmt::format("~{:016x}", name_hash(user_name));
        user = user.substr(0, room > hash.size() ? room - hash.size() : 0) + hash;
    }
    return head + "_" + user + std::string(suffix);
}

std::string state_folder_path(const Lookup& lookup) {
    if (auto given = lookup("KESTRIX_STATE_DIR"); given && !given->empty()) return *given;
    if (auto state = lookup("XDG_STATE_HOME"); state && state->starts_with('/')) {
        return util::in_directory(*state, "kestrix");
    }
    if (auto home = home_folder(lookup)) return util::in_directory(*home, ".local/state/kestrix");
    return "";
}

std::string StateFolder::file(std::string_view name) const {
    return util::in_directory(path_, name);
}

std::optional<std::string> StateFolder::read(std::string_view name) const {
    if (path_.empty()) return std::nullopt;
    const std::string path = file(name);
    const Descriptor fd(::open(path.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC));
    if (fd.get() < 0) {
        const int error = errno;
        if (error == ENOENT || error == ENOTDIR) return std::nullopt;
        if (error == ELOOP) {
            log::warning("{} is not used: it is a symbolic link; remove it", path);
        } else {
            log::warning("{} is not used: {}", path, std::strerror(error));
        }
        return std::nullopt;
    }
    if (const std::string problem = folder_problem(path_); !problem.empty()) {
        log::warning("The state folder {} is not used: {}", path_, problem);
        return std::nullopt;
    }
    struct stat info {};
    if (::fstat(fd.get(), &info) != 0) throw os_error("cannot read", path, errno);
    if (const std::string problem = state_file_problem(info, path, ::geteuid()); !problem.empty()) {
        log::warning("{} is not used: {}", path, problem);
        return std::nullopt;
    }
    // Never more than the size checked above and a byte: a file that grows
    // meanwhile is cut, and then not a document.
    return util::read_up_to(fd.get(), static_cast<std::size_t>(info.st_size) + 1, path, true);
}

void StateFolder::write(std::string_view name, std::string_view content) const {
    if (path_.empty()) throw OsError("there is no state folder: set HOME or KESTRIX_STATE_DIR");
    make_folder(path_);
    if (const std::string problem = folder_problem(path_); !problem.empty()) {
        throw OsError("the state folder " + path_ + " is not used: " + problem);
    }
    util::write_private_file(file(name), content, util::Mode::binary, 0);
}

bool StateFolder::remove(std::string_view name) const {
    if (path_.empty()) return false;
    const std::string path = file(name);
    if (::unlink(path.c_str()) == 0) return true;
    if (errno == ENOENT || errno == ENOTDIR) return false;
    throw os_error("cannot remove", path, errno);
}

std::string StateFolder::set_aside(std::string_view name) const {
    const std::string path = file(name);
    std::string aside = path + std::string(UNUSABLE_SUFFIX);
    if (::rename(path.c_str(), aside.c_str()) != 0) throw os_error("cannot move aside", path, errno);
    return aside;
}

std::vector<std::string> StateFolder::names_starting_with(std::string_view prefix) const {
    std::vector<std::string> names;
    if (path_.empty()) return names;
    DIR* folder = ::opendir(path_.c_str());
    if (folder == nullptr) return names;
    while (const dirent* entry = ::readdir(folder)) {  // NOLINT(concurrency-mt-unsafe): one thread
        const std::string_view entry_name(entry->d_name);
        if (entry_name == "." || entry_name == "..") continue;
        if (entry_name.starts_with(prefix)) names.emplace_back(entry_name);
    }
    ::closedir(folder);
    std::sort(names.begin(), names.end());
    return names;
}

StateFolder state_folder() {
    return StateFolder(state_folder_path(util::environment_value));
}

}  // namespace kestrix::service
