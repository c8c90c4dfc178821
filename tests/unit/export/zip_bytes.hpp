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

// The bytes of an archive of the members, in their order, made by libzip.
inline std::string zip_bytes(const std::vector<std::pair<std::string, std::string>>& members) {
    const TempFolder folder("zip-bytes");
    const std::string path = (folder.path() / "made.zip").string();
    int error = 0;
    zip_t* zip = zip_open(path.c_str(), ZIP_CREATE | ZIP_TRUNCATE, &error);
    for (const auto& [name, content] : members) {
        zip_source_t* source = zip_source_buffer(zip, content.data(), content.size(), 0);
        zip_file_add(zip, name.c_str(), source, ZIP_FL_ENC_UTF_8);
    }
    zip_close(zip);
    return util::read_file(path);
}

}  // namespace kestrix::testing_support
