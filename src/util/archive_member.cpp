#include "util/archive_member.hpp"

#include <memory>

#include <zip.h>
#include "util/zip_handles.hpp"

namespace kestrix::util {

std::string member_file_name(const std::string& stored_name) {
    // Both separators count: archives made on Windows use backslashes.
    std::string last;
    std::size_t start = 0;
    while (start <= stored_name.size()) {
        const auto end = stored_name.find_first_of("/\\", start);
        const std::string part =
            stored_name.substr(start, end == std::string::npos ? std::string::npos : end - start);
        const bool drive = part.size() == 2 && part[1] == ':';
        if (!part.empty() && part != "." && part != ".." && !drive)
            last = part;
        else if (part == "..")
            last.clear();
        if (end == std::string::npos) break;
        start = end + 1;
    }
    // A name ending in a separator is a folder entry: no file of its own.
    if (!stored_name.empty() && (stored_name.back() == '/' || stored_name.back() == '\\')) return "";
    return last;
}

std::optional<ArchiveMember> first_member(std::string_view archive, std::uint64_t max_bytes,
                                          std::string& reason) {
    zip_error_t error;
    zip_error_init(&error);
    zip_source_t* source = zip_source_buffer_create(archive.data(), archive.size(), 0, &error);
    if (source == nullptr) {
        reason = zip_error_strerror(&error);
        zip_error_fini(&error);
        return std::nullopt;
    }
    const util::ZipArchive zip(zip_open_from_source(source, ZIP_RDONLY, &error));
    if (!zip) {
        reason = std::string("the archive cannot be read: ") + zip_error_strerror(&error);
        zip_error_fini(&error);
        zip_source_free(source);
        return std::nullopt;
    }
    zip_error_fini(&error);
    const zip_int64_t count = zip_get_num_entries(zip.get(), 0);
    for (zip_int64_t i = 0; i < count; ++i) {
        const auto index = static_cast<zip_uint64_t>(i);
        zip_stat_t stat;
        zip_stat_init(&stat);
        if (zip_stat_index(zip.get(), index, 0, &stat) != 0 || stat.name == nullptr) continue;
        if (member_file_name(stat.name).empty()) continue;
        if ((stat.valid & ZIP_STAT_SIZE) != 0 && stat.size > max_bytes) {
            reason = "its file is larger than the cap";
            return std::nullopt;
        }
        const util::ZipMember member(zip_fopen_index(zip.get(), index, 0));
        if (!member) {
            reason = std::string("the archive cannot be read: ") + zip_strerror(zip.get());
            return std::nullopt;
        }
        ArchiveMember found{stat.name, {}};
        std::string piece(std::size_t{64} * 1024, '\0');
        for (;;) {
            const zip_int64_t got = zip_fread(member.get(), piece.data(), piece.size());
            if (got < 0) {
                reason = std::string("the archive cannot be read: ") + zip_file_strerror(member.get());
                return std::nullopt;
            }
            if (got == 0) break;
            if (found.bytes.size() + static_cast<std::uint64_t>(got) > max_bytes) {
                reason = "its file is larger than the cap";
                return std::nullopt;
            }
            found.bytes.append(piece.data(), static_cast<std::size_t>(got));
        }
        return found;
    }
    reason = "the archive holds no file";
    return std::nullopt;
}

}  // namespace kestrix::util
