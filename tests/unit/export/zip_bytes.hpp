#pragma once
// ZIP archives held in memory, as an original download's answer.

#include <string>
#include <utility>
#include <vector>

#include <zip.h>

#include "../temp_folder.hpp"
#include "util/files.hpp"

namespace kestrix::testing_support {

// An archive without members: the end of its central directory alone, as
// archive writers make it (libzip writes no file at all for one).
inline const std::string EMPTY_ZIP("PK\x05\x06\0\0\0\0\0\0\0\0\0\0\0\0\0\0\0\0\0\0", 22);

struct ZipMember {
    std::string name;
    std::string bytes;
    bool stored = false;  // kept as it is instead of deflated
};

// The bytes of an archive of the members, in their order, made by libzip.
inline std::string zip_of(const std::vector<ZipMember>& members) {
    const TempFolder folder("zip-bytes");
    const std::string path = (folder.path() / "made.zip").string();
    int error = 0;
    zip_t* zip = zip_open(path.c_str(), ZIP_CREATE | ZIP_TRUNCATE, &error);
    for (const ZipMember& member : members) {
        zip_source_t* source = zip_source_buffer(zip, member.bytes.data(), member.bytes.size(), 0);
        const zip_int64_t index = zip_file_add(zip, member.name.c_str(), source, ZIP_FL_ENC_UTF_8);
        if (member.stored) zip_set_file_compression(zip, static_cast<zip_uint64_t>(index), ZIP_CM_STORE, 0);
    }
    zip_close(zip);
    return util::read_file(path);
}

// The same for members of names and bytes, all deflated.
inline std::string zip_bytes(const std::vector<std::pair<std::string, std::string>>& members) {
    std::vector<ZipMember> all;
    all.reserve(members.size());
    for (const auto& [name, content] : members) all.push_back({name, content});
    return zip_of(all);
}

}  // namespace kestrix::testing_support
