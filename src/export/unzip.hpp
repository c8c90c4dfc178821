#pragma once
// Unpacking an original archive into the target directory.

#include <cstdint>
#include <string>

#include "util/file_writer.hpp"

namespace kestrix::exporter {

// A stored member name reduced to a safe name of its own: drive, root, ".",
// ".." and every folder dropped, so that no member is ever written outside the
// target directory. Gives "" for a member that names no file.
std::string member_file_name(const std::string& stored_name);

// Unpacks every file member of the archive, in the order of its directory,
// into target_directory as "<prefix>activity_<base><desc><extension>", where
// base is the member's name without its extension and without "_ACTIVITY".
// A member never replaces a file that belongs to another activity than
// activity_id. Members are written with file_writer and get file_time when
// it is not 0. Raises Failure when the archive cannot be read.
void unpack_archive(const std::string& archive, const std::string& target_directory,
                    const std::string& activity_id, const std::string& prefix, const std::string& desc,
                    std::int64_t file_time, const util::FileWriter& file_writer);

}  // namespace kestrix::exporter
