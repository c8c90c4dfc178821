#pragma once
// The per-user folder where the program keeps what it remembers between
// runs: saved sign-ins, keys and sign-in cool-downs. It is made for its owner
// only (0700); a folder that group or others may write to, and a file in it
// that anyone else could have planted or read, are not used.

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include <sys/stat.h>
#include <sys/types.h>

#include "service/http/settings.hpp"

namespace kestrix::service {

// What set_aside adds to the name of a file it moves aside.
inline constexpr std::string_view UNUSABLE_SUFFIX = ".unusable";

// HOME, else the home folder from the user database; none when neither names one.
std::optional<std::string> home_folder(const Lookup& lookup);

// KESTRIX_STATE_DIR, else $XDG_STATE_HOME/kestrix (when absolute), else
// $HOME/.local/state/kestrix (the home folder from the user database when
// HOME is unset); empty when there is no home folder at all.
std::string state_folder_path(const Lookup& lookup);

class StateFolder {
public:
    explicit StateFolder(std::string path) : path_(std::move(path)) {}

    const std::string& path() const noexcept { return path_; }
    // The path of a file in the folder.
    std::string file(std::string_view name) const;

    // The content of the named file, or nothing when there is none. A file
    // that is a symbolic link, not a plain file, not the user's own, or open
    // to group or others (and any file of a folder that group or others may
    // write to) is not used: a WARNING says why and how to fix it, and
    // nothing is given.
    std::optional<std::string> read(std::string_view name) const;

    // Writes the named file whole and private (0600), through a new
    // temporary file renamed into place, creating the folder (0700) first.
    // Raises OsError.
    void write(std::string_view name, std::string_view content) const;

    // Removes the named file; false when there was none. Raises OsError.
    bool remove(std::string_view name) const;

    // Moves the named file aside to "<name>.unusable" (UNUSABLE_SUFFIX), replacing an earlier
    // one, so that it is kept for a look but never read again. Gives the new
    // path. Raises OsError.
    std::string set_aside(std::string_view name) const;

    // The names of the files whose names start with `prefix`, sorted; none
    // when the folder does not exist.
    std::vector<std::string> names_starting_with(std::string_view prefix) const;

private:
    std::string path_;
};

// Why a state folder of this status (at `path`) cannot be trusted by `user`,
// or "" when it can: it must be a folder of the user's that only the user may
// write to. Apart from StateFolder so that every answer can be tested by any
// user, not only by one that can give files away.
std::string state_folder_problem(const struct stat& info, const std::string& path, uid_t user);

// The same for a file in it: a plain file of the user's, private to the
// user, and of a size the program could have written.
std::string state_file_problem(const struct stat& info, const std::string& path, uid_t user);

// "<kind>_<domain>_<user name><suffix>", or "<kind>_<domain><suffix>" for an
// empty user name: the file of one kind of thing per account and domain. No
// domain or user name can choose a path: every byte but letters, digits,
// "@", "." and "-" is percent-encoded, and a name too long for the file
// system keeps a hash of its user name's rest.
std::string state_file_name(std::string_view kind, std::string_view domain, std::string_view user_name,
                            std::string_view suffix);

// The process's state folder, from the environment.
StateFolder state_folder();

}  // namespace kestrix::service
