#include "local/archive_stack.hpp"

#include <algorithm>

#include <zip.h>

#include "util/files.hpp"
#include "util/interrupt.hpp"
#include "util/number_text.hpp"
#include "util/zip_handles.hpp"

namespace kestrix::local {

namespace {

// Members are read in pieces of this size, so that a cap stops a lying
// member after at most one piece more than it allows.
constexpr std::size_t PIECE = std::size_t{64} * 1024;

using Archive = util::ZipArchive;

std::string error_text(zip_error_t& error) {
    std::string text = zip_error_strerror(&error);
    zip_error_fini(&error);
    return text;
}

}  // namespace

struct ArchiveStack::Level {
    // Declared before the archive, so that they outlive it.
    std::string memory;
    std::unique_ptr<util::AtomicFile> file;
    Archive zip;
    std::uint64_t size = 0;      // the archive's own bytes
    std::uint64_t unpacked = 0;  // what its members read so far unpack to
    bool in_memory = false;
};

ArchiveStack::ArchiveStack(std::string temporary_folder, const ReadLimits& limits)
    : temporary_folder_(std::move(temporary_folder)), limits_(limits) {}

ArchiveStack::~ArchiveStack() {
    clear();
}

void ArchiveStack::clear() {
    while (!levels_.empty()) pop();
}

void ArchiveStack::pop() {
    levels_.pop_back();
}

void ArchiveStack::check_members(std::size_t depth) const {
    if (count() > limits_.max_members) {
        throw Unreadable("it holds more than " + std::to_string(limits_.max_members) + " members", depth);
    }
}

void ArchiveStack::open(const std::string& path, std::uint64_t size) {
    clear();
    int code = 0;
    Archive zip(zip_open(path.c_str(), ZIP_RDONLY, &code));
    if (!zip) {
        zip_error_t error;
        zip_error_init_with_code(&error, code);
        throw Unreadable("no ZIP archive that can be read: " + error_text(error), 1);
    }
    auto level = std::make_unique<Level>();
    level->zip = std::move(zip);
    level->size = size;
    levels_.push_back(std::move(level));
    given_size_ = size;
    given_unpacked_ = 0;
    check_members(1);
}

std::uint64_t ArchiveStack::count() const {
    const zip_int64_t entries = zip_get_num_entries(levels_.back()->zip.get(), 0);
    return entries < 0 ? 0 : static_cast<std::uint64_t>(entries);
}

std::optional<MemberEntry> ArchiveStack::entry(std::uint64_t index) const {
    zip_stat_t stat;
    zip_stat_init(&stat);
    if (zip_stat_index(levels_.back()->zip.get(), index, 0, &stat) != 0 || stat.name == nullptr) {
        return std::nullopt;
    }
    return MemberEntry{index, stat.name, (stat.valid & ZIP_STAT_SIZE) != 0 ? stat.size : 0};
}

void ArchiveStack::add_unpacked(std::uint64_t bytes) {
    const auto broken = [&](std::uint64_t unpacked, std::uint64_t packed) {
        return unpacked > limits_.ratio_free_bytes &&
               unpacked / limits_.max_ratio >= std::max<std::uint64_t>(packed, 1);
    };
    Level& top = *levels_.back();
    top.unpacked += bytes;
    given_unpacked_ += bytes;
    const std::string cap =
        "it would unpack to more than " + std::to_string(limits_.max_ratio) + " times its size";
    if (broken(top.unpacked, top.size)) throw Unreadable(cap, depth());
    if (broken(given_unpacked_, given_size_)) throw Unreadable(cap, 1);
}

namespace {

// Calls take with each piece of the member, in order.
template <typename Take>
void read_pieces(zip_t* archive, std::uint64_t index, const Take& take) {
    const util::ZipMember member(zip_fopen_index(archive, index, 0));
    if (!member) throw Unreadable(std::string("it cannot be read: ") + zip_strerror(archive), 0);
    std::string piece(PIECE, '\0');
    for (;;) {
        // A part of several gigabytes takes a while: Ctrl-C ends it between pieces.
        util::throw_if_interrupted();
        const zip_int64_t got = zip_fread(member.get(), piece.data(), piece.size());
        if (got < 0) throw Unreadable(std::string("it is damaged: ") + zip_file_strerror(member.get()), 0);
        if (got == 0) return;
        take(std::string_view(piece.data(), static_cast<std::size_t>(got)));
    }
}

}  // namespace

std::string ArchiveStack::read(std::uint64_t index, std::uint64_t max_bytes) {
    const auto found = entry(index);
    if (!found) throw Unreadable("its directory entry cannot be read", 0);
    const std::string too_large = "it is larger than " + util::size_text(max_bytes);
    if (found->declared > max_bytes) throw Unreadable(too_large, 0);
    std::string bytes;
    bytes.reserve(found->declared);
    read_pieces(levels_.back()->zip.get(), index, [&](std::string_view piece) {
        if (bytes.size() + piece.size() > max_bytes) throw Unreadable(too_large, 0);
        add_unpacked(piece.size());
        bytes += piece;
    });
    return bytes;
}

void ArchiveStack::push(std::uint64_t index) {
    if (depth() > static_cast<std::size_t>(limits_.max_depth)) {
        throw Unreadable("archives are nested more than " + std::to_string(limits_.max_depth) + " deep", 0);
    }
    const auto found = entry(index);
    if (!found) throw Unreadable("its directory entry cannot be read", 0);
    const bool memory_taken =
        std::any_of(levels_.begin(), levels_.end(), [](const auto& level) { return level->in_memory; });
    const bool file_taken =
        std::any_of(levels_.begin(), levels_.end(), [](const auto& level) { return level->file != nullptr; });
    auto level = std::make_unique<Level>();
    zip_error_t error;
    zip_error_init(&error);
    if (found->declared <= limits_.max_memory_archive_bytes && !memory_taken) {
        level->memory = read(index, limits_.max_memory_archive_bytes);
        level->in_memory = true;
        level->size = level->memory.size();
        zip_source_t* source =
            zip_source_buffer_create(level->memory.data(), level->memory.size(), 0, &error);
        if (source == nullptr) throw Unreadable(error_text(error), 0);
        level->zip.reset(zip_open_from_source(source, ZIP_RDONLY, &error));
        if (!level->zip) zip_source_free(source);
    } else if (!file_taken && temporary_folder_.empty()) {
        throw Unreadable("it is larger than " + util::size_text(limits_.max_memory_archive_bytes) +
                             ", and the export folder that would hold its temporary copy does not exist yet;"
                             " create the folder to read it on a dry run",
                         0);
    } else if (!file_taken) {
        const std::string name = util::in_directory(temporary_folder_, NESTED_ARCHIVE_NAME);
        try {
            level->file = std::make_unique<util::AtomicFile>(name, 0600);
        } catch (const OsError& failure) {
            throw Unreadable(failure.what(), 0);
        }
        const std::string too_large =
            "it is larger than " + util::size_text(limits_.max_nested_archive_bytes);
        if (found->declared > limits_.max_nested_archive_bytes) throw Unreadable(too_large, 0);
        read_pieces(levels_.back()->zip.get(), index, [&](std::string_view piece) {
            if (level->size + piece.size() > limits_.max_nested_archive_bytes) throw Unreadable(too_large, 0);
            add_unpacked(piece.size());
            level->size += piece.size();
            level->file->write(piece);
        });
        int code = 0;
        level->zip.reset(zip_open(util::temporary_name_for(name).c_str(), ZIP_RDONLY, &code));
        if (!level->zip) zip_error_set(&error, code, 0);
    } else {
        throw Unreadable("it is a large archive inside a large archive", 0);
    }
    if (!level->zip) throw Unreadable("no ZIP archive that can be read: " + error_text(error), 0);
    zip_error_fini(&error);
    levels_.push_back(std::move(level));
    try {
        check_members(0);
    } catch (const Unreadable&) {
        pop();
        throw;
    }
}

}  // namespace kestrix::local
