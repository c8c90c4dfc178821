#pragma once
// Whole-file reading and text checks shared by every layer.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace kestrix::util {

enum class Mode { text, binary };

// Writes content whole to filename, replacing an earlier file of that name.
// The content goes to a temporary file beside it first and is renamed into
// place, so an interrupted or failed write never leaves a half-written file
// that a later run would take for a finished one. A text must be UTF-8. A
// file_time other than 0 (seconds since 1970, UTC) becomes the file's access
// and modification time. A file that already holds exactly these bytes is
// left as it is (apart from its time), so that a run over an earlier export
// does not replace every document it fetches again. Raises OsError.
void write_to_file(const std::string& filename, std::string_view content, Mode mode, std::int64_t file_time);

// Writes text whole to filename, for a file that one run replaces over and
// over (the download record). The text goes into a spare file beside it,
// which then trades places with the file in one step: a reader sees the old
// text or the new, never part of one. The spare keeps the old text, and its
// disk blocks serve the next rewrite, so no rewrite frees or flushes blocks.
// remove_spare(filename) removes the spare when the rewrites are done. Raises
// Failure for text that is not UTF-8, OsError when it cannot be written.
void rewrite_file(const std::string& filename, std::string_view content);
void remove_spare(const std::string& filename);

// A file written in pieces that appears under its name only when whole: the
// pieces go to a new temporary file beside it (temporary_name_for), which
// commit() renames into place, replacing an earlier file of that name. A file
// that is never committed is removed with its object, so a failure or an
// abandoned write leaves nothing behind. Raises OsError naming filename.
class AtomicFile {
public:
    explicit AtomicFile(std::string filename);
    AtomicFile(const AtomicFile&) = delete;
    AtomicFile& operator=(const AtomicFile&) = delete;
    ~AtomicFile();

    void write(std::string_view bytes);
    void commit();
    const std::string& filename() const { return filename_; }

private:
    std::string filename_;
    std::string temporary_;
    int fd_;
    bool committed_ = false;
};

// The temporary name beside filename that a whole-file write goes through
// before it is renamed into place; it starts with "." and names the process.
std::string temporary_name_for(const std::string& filename);

// The file name inside the directory: "dir" and "x.json" give "dir/x.json".
std::string in_directory(std::string_view directory, std::string_view name);

// Writes all bytes to the descriptor, retrying short and interrupted writes.
// Raises OsError naming `name` and the reason.
void write_all(int fd, std::string_view bytes, const std::string& name);

// Sets a file's access and modification time (seconds since 1970, UTC).
void set_file_time(const std::string& filename, std::int64_t file_time);

// The whole content of a file as bytes. Raises OsError naming the path and
// the reason when it cannot be read.
std::string read_file(const std::string& path);

// The same, or nothing when there is no file of that name.
std::optional<std::string> read_file_if_present(const std::string& path);

// True when text is well-formed UTF-8.
bool is_valid_utf8(std::string_view text);

// Raises Failure naming `what` when text is not well-formed UTF-8.
void require_utf8(std::string_view text, std::string_view what);

}  // namespace kestrix::util
