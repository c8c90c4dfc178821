#pragma once
// The names of an archive's members, and the activity file inside an
// original archive held in memory.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace kestrix::util {

// A stored member name reduced to a safe name of its own: drive, root, ".",
// ".." and every folder dropped, so that no member is ever written outside the
// target directory. Gives "" for a member that names no file.
std::string member_file_name(const std::string& stored_name);

struct ArchiveMember {
    std::string name;  // the stored name
    std::string bytes;
};

// The archive's first member that names a file, read whole; none, with the
// reason, when the archive cannot be read, holds no file, or its member
// unpacks to more than max_bytes (the cap is checked while reading too, so a
// member whose directory entry lies stops there).
std::optional<ArchiveMember> first_member(std::string_view archive, std::uint64_t max_bytes,
                                          std::string& reason);

}  // namespace kestrix::util
