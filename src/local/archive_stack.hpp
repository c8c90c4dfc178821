#pragma once
// The archives open at one moment while the given files are read: the given
// archive at the bottom, above it the nested archive being read, and so on.

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "local/limits.hpp"
#include "util/errors.hpp"

namespace kestrix::local {

// A file or an archive among the given ones that cannot be read. abandon is
// the depth of the archive that can be read no further (1 the given archive,
// 2 the archive nested in it, ...), or 0 when only the member is lost.
class Unreadable : public Failure {
public:
    Unreadable(const std::string& reason, std::size_t abandon, Origin where = {})
        : Failure(reason, where), abandon_(abandon) {}
    std::size_t abandon() const noexcept { return abandon_; }

private:
    std::size_t abandon_;
};

struct MemberEntry {
    std::uint64_t index = 0;
    std::string name;            // as stored
    std::uint64_t declared = 0;  // the size its directory entry gives
};

// Every read is capped by limits: the members an archive may hold, the bytes
// of one member, the unpacked bytes per byte of each archive and of all that
// the given archive unpacks at every depth, the depth. A nested archive is held in memory when it
// is small and no other nested archive is; else it is copied to the one
// temporary file, "<temporary_folder>/.nested-archive.zip.kestrix-<pid>"
// (util::temporary_name_for, so that a killed run's copy is a leftover that
// util::remove_leftover_temporaries removes), which goes when its archive is
// popped or the stack is destroyed. A nested archive for which neither is
// free, or a large one with no temporary_folder (""), is Unreadable.
// Nothing else is written anywhere, and no member's name is ever used as a
// path.
class ArchiveStack {
public:
    ArchiveStack(std::string temporary_folder, const ReadLimits& limits);
    ArchiveStack(const ArchiveStack&) = delete;
    ArchiveStack& operator=(const ArchiveStack&) = delete;
    ~ArchiveStack();

    // Opens the archive file at path as the bottom of an empty stack.
    // Unreadable (abandon 1) when it is no archive or holds too many members.
    void open(const std::string& path, std::uint64_t size);
    // The members of the top archive, in its directory's order.
    std::uint64_t count() const;
    // A member's entry; none for one the archive cannot describe.
    std::optional<MemberEntry> entry(std::uint64_t index) const;
    // A member of the top archive, whole, of at most max_bytes. Unreadable
    // with abandon 0 when it is damaged or larger, with the depth of the
    // archive whose ratio it breaks (each archive that breaks one can then be
    // read no further).
    std::string read(std::uint64_t index, std::uint64_t max_bytes);
    // Opens a member of the top archive as an archive above it.
    void push(std::uint64_t index);
    void pop();
    void clear();
    std::size_t depth() const { return levels_.size(); }

private:
    struct Level;
    void check_members(std::size_t depth) const;
    void add_unpacked(std::uint64_t bytes);

    std::string temporary_folder_;
    ReadLimits limits_;
    std::vector<std::unique_ptr<Level>> levels_;
    std::uint64_t given_size_ = 0;
    std::uint64_t given_unpacked_ = 0;  // at every depth together
};

// The temporary file's name before util::temporary_name_for marks it.
inline constexpr const char* NESTED_ARCHIVE_NAME = "nested-archive.zip";

}  // namespace kestrix::local
