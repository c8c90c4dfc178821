#include "export/unzip.hpp"

#include <algorithm>
#include <filesystem>
#include <limits>
#include <memory>
#include <vector>

#include <zip.h>

#include "store/paths.hpp"
#include "util/archive_member.hpp"
#include "util/errors.hpp"
#include "util/files.hpp"
#include "util/log.hpp"
#include "util/number_text.hpp"
#include "util/zip_handles.hpp"

namespace kestrix::exporter {

namespace {

// Members go to disk in pieces of this size, so memory stays the same
// whatever a member's size.
constexpr std::size_t COPY_PIECE = std::size_t{64} * 1024;

using Archive = util::ZipArchive;

Archive open_archive(const std::string& archive_path) {
    int error = 0;
    Archive archive(zip_open(archive_path.c_str(), ZIP_RDONLY, &error));
    if (!archive) {
        // A failed open leaves no archive to ask for the reason, so the text is made from the bare
        // error code. It is copied into a string before zip_error_fini releases the error object
        // that owns it.
        zip_error_t reason;
        zip_error_init_with_code(&reason, error);
        const std::string text = zip_error_strerror(&reason);
        zip_error_fini(&reason);
        throw Failure("cannot read the archive " + archive_path + ": " + text);
    }
    return archive;
}

// "x_ACTIVITY.fit" splits into "x_ACTIVITY" and ".fit"; a leading full stop
// starts no extension.
std::pair<std::string, std::string> split_extension(const std::string& name) {
    const auto first = name.find_first_not_of('.');
    const auto dot = name.rfind('.');
    // For ".fit" the first other character is at 1 and the last full stop at 0, so the whole name
    // is the base. A name of full stops alone has no such character and is also kept whole.
    if (first == std::string::npos || dot == std::string::npos || dot <= first) return {name, ""};
    return {name.substr(0, dot), name.substr(dot)};
}

// Removes each occurrence found from left to right: "1_ACTIVITY_2" becomes "1_2". The part must
// not be empty, or the loop would not end.
std::string without(std::string text, std::string_view part) {
    for (auto at = text.find(part); at != std::string::npos; at = text.find(part, at))
        text.erase(at, part.size());
    return text;
}

struct Member {
    zip_uint64_t index;
    std::string stored;     // the name in the archive
    std::string extracted;  // where its safe name puts it in the target directory
    std::string target;     // its name as an activity's file
    bool own;               // named after the activity itself
};

struct Directory {
    std::vector<Member> members;
    std::uint64_t declared_bytes = 0;  // what the members say they unpack to
};

Directory read_directory(zip_t* archive, const std::string& archive_path, const std::string& target_directory,
                         const std::string& activity_id, const std::string& prefix, const std::string& desc) {
    Directory directory;
    const zip_int64_t count = zip_get_num_entries(archive, 0);
    for (zip_int64_t i = 0; i < count; ++i) {
        const auto index = static_cast<zip_uint64_t>(i);
        zip_stat_t stat;
        zip_stat_init(&stat);
        if (zip_stat_index(archive, index, 0, &stat) != 0 || stat.name == nullptr) {
            throw Failure("cannot read the archive " + archive_path + ": " + zip_strerror(archive));
        }
        const std::string name = util::member_file_name(stat.name);
        if (name.empty()) continue;
        const std::uint64_t size = (stat.valid & ZIP_STAT_SIZE) != 0 ? stat.size : 0;
        const std::uint64_t room = std::numeric_limits<std::uint64_t>::max() - directory.declared_bytes;
        directory.declared_bytes += std::min(size, room);
        const auto [base, extension] = split_extension(name);
        const std::string clean_base = without(base, "_ACTIVITY");
        const std::string stem = prefix + "activity_" + clean_base;
        directory.members.push_back(
            {index, stat.name, util::in_directory(target_directory, name),
             util::in_directory(target_directory,
                                stem + store::fitting_desc(stem, desc, extension.size()) + extension),
             clean_base == activity_id});
    }
    return directory;
}

std::string size_text(std::uint64_t bytes) {
    constexpr std::uint64_t GIB = std::uint64_t{1} << 30;
    if (bytes >= GIB && bytes % GIB == 0) return std::to_string(bytes / GIB) + " GiB";
    return util::size_text(bytes);
}

// The cap that unpacking `unpacked` bytes from an archive of `packed` bytes
// breaks, in the words of the warning, or "" when it breaks none.
std::string broken_cap(std::uint64_t unpacked, std::uint64_t packed, const UnpackLimits& limits) {
    if (unpacked > limits.max_unpacked_bytes)
        return "would unpack to more than " + size_text(limits.max_unpacked_bytes);
    // Reaching a limit exactly is allowed. With the default limits, a 1 MiB archive may unpack to
    // 100 MiB, while a 100 KiB one may still reach 32 MiB, because the ratio applies only above
    // that.
    if (unpacked > limits.ratio_free_bytes && unpacked > packed * limits.max_ratio) {
        return "would unpack to more than " + std::to_string(limits.max_ratio) + " times its size";
    }
    return "";
}

// Returns false so that unpack_archive can log and give its result in one statement.
bool kept_packed(const std::string& archive_path, const std::string& cap) {
    log::warning("The archive {} {}; kept it packed.", archive_path, cap);
    return false;
}

// Copies the member into its file piece by piece, adding to `unpacked`.
// Gives the cap that the bytes so far break, or "" once the member is whole.
std::string copy_member(zip_t* archive, const Member& member, util::AtomicFile& file, std::uint64_t& unpacked,
                        std::uint64_t packed, const UnpackLimits& limits, const std::string& archive_path) {
    util::ZipMember source(zip_fopen_index(archive, member.index, 0));
    if (!source) throw Failure("cannot read a member of " + archive_path + ": " + zip_strerror(archive));
    std::vector<char> piece(COPY_PIECE);
    for (;;) {
        const zip_int64_t got = zip_fread(source.get(), piece.data(), piece.size());
        if (got < 0)
            throw Failure("cannot read a member of " + archive_path + ": " + zip_file_strerror(source.get()));
        if (got == 0) return "";
        unpacked += static_cast<std::uint64_t>(got);
        if (std::string cap = broken_cap(unpacked, packed, limits); !cap.empty()) return cap;
        file.write({piece.data(), static_cast<std::size_t>(got)});
    }
}

}  // namespace

bool unpack_archive(const std::string& archive_path, const std::string& target_directory,
                    const std::string& activity_id, const std::string& prefix, const std::string& desc,
                    std::int64_t file_time, const UnpackLimits& limits) {
    const Archive archive = open_archive(archive_path);
    if (static_cast<std::uint64_t>(zip_get_num_entries(archive.get(), 0)) > limits.max_members) {
        return kept_packed(archive_path,
                           "holds more than " + std::to_string(limits.max_members) + " members");
    }
    const Directory directory =
        read_directory(archive.get(), archive_path, target_directory, activity_id, prefix, desc);
    std::error_code error;
    const std::uint64_t packed = std::filesystem::file_size(archive_path, error);
    if (error) throw OsError("cannot read the archive " + archive_path + ": " + error.message());
    if (std::string cap = broken_cap(directory.declared_bytes, packed, limits); !cap.empty()) {
        return kept_packed(archive_path, cap);
    }
    for (const Member& member : directory.members) {
        if (!member.own && std::filesystem::exists(member.target)) {
            throw Failure("the archive of activity " + activity_id + " holds the member " + member.stored +
                          ", which would replace " + member.target);
        }
    }

    // Until every member is whole, each waits in a temporary file, which goes
    // with its AtomicFile when the unpacking stops early.
    struct Staged {
        const Member* member;
        std::unique_ptr<util::AtomicFile> file;
    };
    std::vector<Staged> staged;
    std::uint64_t unpacked = 0;
    for (const Member& member : directory.members) {
        std::erase_if(staged, [&](const Staged& earlier) { return earlier.member->target == member.target; });
        staged.push_back({&member, std::make_unique<util::AtomicFile>(member.target)});
        const std::string cap =
            copy_member(archive.get(), member, *staged.back().file, unpacked, packed, limits, archive_path);
        if (!cap.empty()) return kept_packed(archive_path, cap);
    }
    // A member goes from its temporary file straight to its new name; the
    // record names the path its stored name unpacks to, as a plain unpacking
    // and renaming would have it.
    for (const Staged& each : staged) {
        log::debug("renaming {} to {}", each.member->extracted, each.member->target);
        each.file->commit(file_time);
    }
    return true;
}

}  // namespace kestrix::exporter
