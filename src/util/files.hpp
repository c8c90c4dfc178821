#pragma once
// Whole-file reading and text checks shared by every layer.

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include <sys/types.h>

#include "util/errors.hpp"

namespace kestrix::util {

enum class Mode { text, binary };

// The path as a message shows it: a very long one keeps its two ends around
// "…", so a failure never fills the screen with one name.
std::string shown_path(const std::string& path);

// OsError "<what> <path>: <the error's text>", with a very long path shortened.
OsError os_error(std::string_view what, const std::string& path, int error);

// Writes content whole to filename, replacing an earlier file of that name.
// The content goes to a new temporary file beside it first (created with the
// umask's permissions) and is renamed into place, so a reader sees the old
// file or the new one, and an interrupted or failed write never leaves a
// half-written file that a later run would take for a finished one; on a
// failure the temporary file is removed. A symbolic link at filename is
// replaced by the file, never written through. A text must be
// UTF-8 (Failure before anything is created). A file_time other than 0
// (seconds since 1970, UTC) becomes the file's access and modification time.
// Raises OsError naming filename.
void write_to_file(const std::string& filename, std::string_view content, Mode mode, std::int64_t file_time);

// The same for a file that holds personal data: the new file can be read and
// written by its owner only, whatever the umask, every time it is written.
void write_private_file(const std::string& filename, std::string_view content, Mode mode,
                        std::int64_t file_time);

// A file written in pieces that appears under its name only when whole: the
// pieces go to a new temporary file beside it (temporary_name_for), which
// commit() syncs to the disk and renames into place, replacing an earlier file
// of that name. A file that is never committed is removed with its object, so
// a failure or an abandoned write leaves nothing behind. The file is created with
// `permissions` less the umask. Raises OsError naming filename.
class AtomicFile {
public:
    explicit AtomicFile(std::string filename, mode_t permissions = 0666);
    AtomicFile(const AtomicFile&) = delete;
    AtomicFile& operator=(const AtomicFile&) = delete;
    ~AtomicFile();

    void write(std::string_view bytes);
    // A file_time other than 0 becomes the file's access and modification time.
    void commit(std::int64_t file_time = 0);
    const std::string& filename() const { return filename_; }

private:
    std::string filename_;
    std::string temporary_;
    int fd_;
    bool committed_ = false;
};

// The temporary name beside filename that a whole-file write goes through
// before it is renamed into place; it starts with "." and names the process:
// "dir/x.json" gives "dir/.x.json.kestrix-<pid>".
std::string temporary_name_for(const std::string& filename);

// The longest name, in bytes, of a file written whole: the file system's
// limit of 255 bytes less what its temporary name adds ("." in front,
// ".kestrix-" and a process id of up to 7 digits behind), so that the
// temporary name fits as well.
inline constexpr std::size_t MAX_WRITTEN_NAME_BYTES = 255 - 1 - 9 - 7;

// The process id in a file name that temporary_name_for made
// (".x.json.kestrix-4242" gives 4242), or nothing for any other name.
std::optional<pid_t> temporary_name_owner(std::string_view file_name);

// The file name inside the directory: "dir" and "x.json" give "dir/x.json".
std::string in_directory(std::string_view directory, std::string_view name);

// Opens path for appending, creating it with `permissions` (less the umask)
// when missing; an existing file keeps its own. A symbolic link at path is
// never followed, so nothing lands in a file outside the folder. Gives the
// open descriptor, which the caller owns. Raises OsError "cannot open
// <named>: <reason>"; for a link the reason is "it is a symbolic link; remove
// it or choose another <folder>".
int open_for_appending(const std::string& path, mode_t permissions, const std::string& named,
                       std::string_view folder);

// Writes all bytes to the descriptor, retrying short and interrupted writes.
// Raises OsError naming `name` (what is written to) and the reason.
void write_all(int fd, std::string_view bytes, const std::string& name);

// The whole content of a file as bytes. Raises OsError naming the path and
// the reason when it cannot be read.
std::string read_file(const std::string& path);

// The whole content of a file that must be small, such as one the person
// names: Failure "<what> <path> is larger than <n> MiB; refused" when it holds
// more than max_bytes (or never ends, as a device or a pipe may), OsError
// when it cannot be read.
inline constexpr std::size_t MAX_GIVEN_FILE_BYTES = std::size_t{1} << 20;
std::string read_small_file(const std::string& path, std::size_t max_bytes, std::string_view what);

// The same, or nothing when there is no file of that name.
std::optional<std::string> read_file_if_present(const std::string& path);

// Up to `size` bytes from fd, fewer only at the end of the file; with
// `regular`, a short read is taken for the end, which spares asking again to
// hear so. Raises OsError "cannot read <path>: <reason>".
std::string read_up_to(int fd, std::size_t size, const std::string& path, bool regular);

// True when text is well-formed UTF-8.
bool is_valid_utf8(std::string_view text);

// Raises Failure naming `what` when text is not well-formed UTF-8.
void require_utf8(std::string_view text, std::string_view what);

}  // namespace kestrix::util
