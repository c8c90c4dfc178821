#include "local/reading.hpp"

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <optional>

#include "local/archive_stack.hpp"
#include "local/identify.hpp"
#include "util/archive_signature.hpp"
#include "util/ascii_text.hpp"
#include "util/files.hpp"
#include "util/interrupt.hpp"

namespace kestrix::local {

namespace {

namespace fs = std::filesystem;

enum class Found { other, fit, gpx, tcx, archive };

// What a name's extension says a file is; for a member, the last part of its
// stored name counts, with either separator, and a folder entry is none.
Found by_name(std::string_view name) {
    if (name.empty() || name.back() == '/' || name.back() == '\\') return Found::other;
    const auto leaf_at = name.find_last_of("/\\");
    const std::string_view leaf = leaf_at == std::string_view::npos ? name : name.substr(leaf_at + 1);
    const auto dot = leaf.rfind('.');
    if (dot == std::string_view::npos || dot == 0) return Found::other;
    const std::string extension = util::ascii_lowered(leaf.substr(dot + 1));
    if (extension == "fit") return Found::fit;
    if (extension == "gpx") return Found::gpx;
    if (extension == "tcx") return Found::tcx;
    if (extension == "zip") return Found::archive;
    return Found::other;
}

Kind kind_of(Found found) {
    return found == Found::gpx ? Kind::gpx : found == Found::tcx ? Kind::tcx : Kind::fit;
}

class Walker {
public:
    Walker(const std::string& temporary_folder, Scan& scan, const ReadLimits& limits,
           const Progress& progress, const Keeping* keeping)
        : stack_(temporary_folder, limits),
          scan_(scan),
          limits_(limits),
          progress_(progress),
          keeping_(keeping) {}

    void given(const std::string& path) {
        std::error_code error;
        const fs::file_status status = fs::status(path, error);
        if (error || !fs::exists(status)) {
            warn(Locator{path, {}}, "no such file or folder");
        } else if (fs::is_directory(status)) {
            folder(path);
        } else {
            given_file(path);
        }
    }

private:
    void folder(const std::string& path) {
        std::vector<std::pair<std::string, Found>> files;
        std::error_code error;
        fs::recursive_directory_iterator walk(path, fs::directory_options::skip_permission_denied, error);
        if (error) warn(Locator{path, {}}, "the folder cannot be read: " + error.message());
        for (; !error && walk != fs::recursive_directory_iterator(); walk.increment(error)) {
            std::error_code type_error;
            if (!walk->is_regular_file(type_error)) continue;
            const Found found = by_name(walk->path().filename().string());
            if (found != Found::other) files.emplace_back(walk->path().string(), found);
        }
        std::sort(files.begin(), files.end());
        for (const auto& [file, found] : files) {
            if (found == Found::archive) {
                archive_file(file);
            } else {
                plain_file(file, kind_of(found));
            }
        }
    }

    void given_file(const std::string& path) {
        const Found found = by_name(path);
        if (found == Found::archive || util::is_zip_archive(first_bytes(path))) {
            archive_file(path);
        } else if (found == Found::other) {
            warn(Locator{path, {}}, "it is no ZIP archive and no .fit, .gpx or .tcx file");
        } else {
            plain_file(path, kind_of(found));
        }
    }

    static std::string first_bytes(const std::string& path) {
        std::ifstream in(path, std::ios::binary);
        std::string head(8, '\0');
        in.read(head.data(), static_cast<std::streamsize>(head.size()));
        head.resize(static_cast<std::size_t>(std::max<std::streamsize>(in.gcount(), 0)));
        return head;
    }

    void plain_file(const std::string& path, Kind kind) {
        util::throw_if_interrupted();
        std::string bytes;
        try {
            bytes = util::read_small_file(path, limits_.max_file_bytes, "the file");
        } catch (const Failure& failure) {
            ++scan_.files;
            warn(Locator{path, {}}, failure.what());
            return;
        }
        take(kind, bytes, Locator{path, {}});
    }

    void archive_file(const std::string& path) {
        const Locator where{path, {}};
        std::error_code error;
        const std::uint64_t size = fs::file_size(path, error);
        try {
            if (error) throw Unreadable("it cannot be read: " + error.message(), 1);
            stack_.open(path, size);
            ++scan_.archives;
            members(where);
        } catch (const Unreadable& failure) {
            warn(where, failure.what());
        }
        stack_.clear();
    }

    // Every member of the archive on top of the stack, which `where` locates.
    void members(const Locator& where) {
        const std::uint64_t count = stack_.count();
        for (std::uint64_t index = 0; index < count; ++index) {
            const auto entry = stack_.entry(index);
            if (!entry) {
                warn(where, "the directory entry of member " + std::to_string(index) + " cannot be read");
                continue;
            }
            const Found found = by_name(entry->name);
            if (found == Found::other) continue;
            Locator at = where;
            at.members.push_back({index, entry->name});
            try {
                if (found == Found::archive) {
                    nested(index, at);
                } else {
                    take(kind_of(found), stack_.read(index, limits_.max_file_bytes), at);
                }
            } catch (const Unreadable& failure) {
                if (failure.abandon() != 0) throw;
                if (found != Found::archive) ++scan_.files;
                warn(at, failure.what());
            }
        }
    }

    void nested(std::uint64_t index, const Locator& at) {
        stack_.push(index);
        ++scan_.archives;
        const std::size_t mine = stack_.depth();
        try {
            members(at);
        } catch (const Unreadable& failure) {
            stack_.pop();
            if (failure.abandon() != mine) throw;
            warn(at, failure.what());
            return;
        }
        stack_.pop();
    }

    void take(Kind kind, std::string_view bytes, Locator where) {
        ++scan_.files;
        Identity identity = identify(kind, bytes);
        switch (identity.outcome) {
            case Identity::Outcome::activity:
                scan_.activities.push_back({kind, identity.start, identity.length,
                                            std::move(identity.session_starts), bytes.size(),
                                            std::move(where), std::nullopt});
                keep_aside(scan_.activities.back(), bytes);
                break;
            case Identity::Outcome::not_activity:
                ++scan_.not_activities;
                break;
            case Identity::Outcome::unreadable:
                warn(where, identity.reason);
                break;
        }
        if (progress_) progress_(scan_);
    }

    // Only a nested archive's members are costly to reach again: a file on
    // disk or in the given archive is read again by its locator.
    void keep_aside(FoundFile& file, std::string_view bytes) {
        if (keeping_ == nullptr || file.where.members.size() < 2 || !keeping_->wanted(file.start)) return;
        try {
            file.kept = keeping_->spool.keep(bytes);
        } catch (const OsError&) {
            // Read again from its archive instead.
        }
    }

    void warn(const Locator& where, const std::string& reason) {
        scan_.warnings.push_back(describe(where) + ": " + reason);
    }

    ArchiveStack stack_;
    Scan& scan_;
    const ReadLimits& limits_;
    const Progress& progress_;
    const Keeping* keeping_;
};

}  // namespace

void read_given(const std::string& path, const std::string& temporary_folder, Scan& scan,
                const ReadLimits& limits, const Progress& progress, const Keeping* keeping) {
    Walker(temporary_folder, scan, limits, progress, keeping).given(path);
}

}  // namespace kestrix::local
