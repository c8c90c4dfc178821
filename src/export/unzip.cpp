#include "export/unzip.hpp"

#include <filesystem>
#include <memory>
#include <vector>

#include <zip.h>

#include "util/errors.hpp"
#include "util/log.hpp"

namespace kestrix::exporter {

namespace {

struct ArchiveCloser {
    void operator()(zip_t* archive) const { zip_discard(archive); }
};
struct MemberCloser {
    void operator()(zip_file_t* member) const { zip_fclose(member); }
};

// "x_ACTIVITY.fit" splits into "x_ACTIVITY" and ".fit"; a leading full stop
// starts no extension.
std::pair<std::string, std::string> split_extension(const std::string& name) {
    const auto first = name.find_first_not_of('.');
    const auto dot = name.rfind('.');
    if (first == std::string::npos || dot == std::string::npos || dot <= first) return {name, ""};
    return {name.substr(0, dot), name.substr(dot)};
}

std::string without(std::string text, std::string_view part) {
    for (auto at = text.find(part); at != std::string::npos; at = text.find(part, at)) text.erase(at, part.size());
    return text;
}

// One member's bytes, whole: archives of activities hold files of a few
// hundred kilobytes, and whole files go through the same atomic write as
// every other file.
std::string member_bytes(zip_t* archive, zip_uint64_t index, const std::string& archive_path) {
    std::unique_ptr<zip_file_t, MemberCloser> member(zip_fopen_index(archive, index, 0));
    if (!member) throw Failure("cannot read a member of " + archive_path + ": " + zip_strerror(archive));
    std::string bytes;
    std::vector<char> buffer(1 << 16);
    for (;;) {
        const zip_int64_t got = zip_fread(member.get(), buffer.data(), buffer.size());
        if (got < 0) throw Failure("cannot read a member of " + archive_path + ": " + zip_file_strerror(member.get()));
        if (got == 0) return bytes;
        bytes.append(buffer.data(), static_cast<std::size_t>(got));
    }
}

}  // namespace

std::string member_file_name(const std::string& stored_name) {
    // Both separators count: archives made on Windows use backslashes.
    std::string last;
    std::size_t start = 0;
    while (start <= stored_name.size()) {
        const auto end = stored_name.find_first_of("/\\", start);
        const std::string part = stored_name.substr(start, end == std::string::npos ? std::string::npos : end - start);
        const bool drive = part.size() == 2 && part[1] == ':';
        if (!part.empty() && part != "." && part != ".." && !drive) last = part;
        else if (part == "..") last.clear();
        if (end == std::string::npos) break;
        start = end + 1;
    }
    // A name ending in a separator is a folder entry: no file of its own.
    if (!stored_name.empty() && (stored_name.back() == '/' || stored_name.back() == '\\')) return "";
    return last;
}

void unpack_archive(const std::string& archive_path, const std::string& target_directory,
                    const std::string& activity_id, const std::string& prefix, const std::string& desc,
                    std::int64_t file_time, const util::FileWriter& file_writer) {
    int error = 0;
    std::unique_ptr<zip_t, ArchiveCloser> archive(zip_open(archive_path.c_str(), ZIP_RDONLY, &error));
    if (!archive) {
        zip_error_t reason;
        zip_error_init_with_code(&reason, error);
        const std::string text = zip_error_strerror(&reason);
        zip_error_fini(&reason);
        throw Failure("cannot read the archive " + archive_path + ": " + text);
    }
    const zip_int64_t count = zip_get_num_entries(archive.get(), 0);
    for (zip_int64_t i = 0; i < count; ++i) {
        const auto index = static_cast<zip_uint64_t>(i);
        const char* stored = zip_get_name(archive.get(), index, 0);
        if (stored == nullptr) throw Failure("cannot read the archive " + archive_path + ": " + zip_strerror(archive.get()));
        const std::string name = member_file_name(stored);
        if (name.empty()) continue;
        const auto [base, extension] = split_extension(name);
        const std::string clean_base = without(base, "_ACTIVITY");
        const std::string extracted = (std::filesystem::path(target_directory) / name).string();
        const std::string renamed =
            (std::filesystem::path(target_directory) / (prefix + "activity_" + clean_base + desc + extension)).string();
        if (std::filesystem::exists(renamed) && !clean_base.starts_with(activity_id)) {
            throw Failure("the archive of activity " + activity_id + " holds the member " + stored +
                          ", which would replace " + renamed);
        }
        log::debug("renaming {} to {}", extracted, renamed);
        file_writer(renamed, member_bytes(archive.get(), index, archive_path), util::Mode::binary, file_time);
    }
}

}  // namespace kestrix::exporter
