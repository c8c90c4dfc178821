// libFuzzer target for the reading of the files a person gives: identify on
// the input as each kind, then read_given on the input written to a file, as
// a plain file or as an archive with archives nested in it. Build and run
// (clang, not part of CTest; extra arguments go to libFuzzer):
//   scripts/fuzz-local -max_total_time=600
// The caps are small, so that every one of them (members, sizes, ratio,
// depth, a nested archive in memory and one in the temporary file) is
// reached by inputs of a few kilobytes. It checks that no input crashes the
// reading, and that what it gives keeps its promises: sane times, counts that
// add up, warnings that name the given file, found files that read again to
// the same bytes, and nothing left in the folder but the given file.

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

#include <unistd.h>

#include "fit/activity.hpp"
#include "local/identify.hpp"
#include "local/reading.hpp"
#include "local/reread.hpp"
#include "local/spool.hpp"
#include "util/archive_signature.hpp"
#include "util/files.hpp"

namespace {

using namespace kestrix;  // NOLINT(google-build-using-namespace)
namespace fs = std::filesystem;

void check(bool holds) {
    if (!holds) __builtin_trap();
}

// The seconds of 0000-01-01 and 9999-12-31T23:59:60 with any zone: what a
// track file's four-digit years allow.
constexpr std::int64_t EARLIEST_TEXT_TIME = -62167219200 - 86400;
constexpr std::int64_t LATEST_TEXT_TIME = 253402300800 + 86400;

void check_identity(local::Kind kind, std::string_view bytes) {
    const local::Identity identity = local::identify(kind, bytes);
    switch (identity.outcome) {
        case local::Identity::Outcome::activity:
            check(identity.reason.empty());
            break;
        case local::Identity::Outcome::not_activity:
        case local::Identity::Outcome::unreadable:
            check(!identity.reason.empty());
            check(identity.start == 0 && !identity.length && identity.session_starts.empty());
            return;
    }
    check(!identity.length || *identity.length >= 0);
    if (kind == local::Kind::fit) {
        // FIT times are 32 bits from 1989, and only those past the first date count.
        constexpr std::int64_t earliest = fit::FIT_EPOCH_UNIX + fit::FIRST_DATE;
        constexpr std::int64_t latest = fit::FIT_EPOCH_UNIX + 0xFFFFFFFFLL;
        check(identity.start >= earliest && identity.start <= latest);
        check(identity.session_starts.size() <= fit::MAX_SESSIONS);
        for (const std::int64_t start : identity.session_starts) check(start >= earliest && start <= latest);
        if (!identity.session_starts.empty()) check(identity.start == identity.session_starts.front());
    } else {
        check(identity.start >= EARLIEST_TEXT_TIME && identity.start <= LATEST_TEXT_TIME);
        check(identity.session_starts.empty());
        check(!identity.length || *identity.length <= LATEST_TEXT_TIME - EARLIEST_TEXT_TIME);
    }
}

// Small caps: a nested archive above 512 bytes goes to the temporary file, a
// member may unpack to at most 8 times its archive past 4 KiB, and the depth
// (the given archive, one in memory and one in the file) is reached.
local::ReadLimits small_limits() {
    local::ReadLimits limits;
    limits.max_members = 64;
    limits.max_file_bytes = 256 * 1024;
    limits.max_memory_archive_bytes = 512;
    limits.max_nested_archive_bytes = 256 * 1024;
    limits.max_ratio = 8;
    limits.ratio_free_bytes = 4096;
    limits.max_depth = 2;
    return limits;
}

struct Place {
    std::string folder;
    std::string given;
};

// Made once and never freed, so that the removal at exit outlives every static.
const Place& place() {
    static const Place* made = [] {
        const fs::path base = fs::is_directory("/dev/shm") ? fs::path("/dev/shm") : fs::temp_directory_path();
        const fs::path folder = base / ("kestrix-local-fuzz-" + std::to_string(::getpid()));
        fs::remove_all(folder);
        fs::create_directory(folder);
        // Its name says FIT, so what does not begin as a ZIP archive is read as a FIT file.
        auto* at = new Place{folder.string(), (folder / "given.fit").string()};
        std::atexit([] {
            std::error_code ignored;
            fs::remove_all(place().folder, ignored);
        });
        return at;
    }();
    return *made;
}

std::vector<std::string> entries(const std::string& folder) {
    std::vector<std::string> names;
    for (const auto& entry : fs::directory_iterator(folder)) names.push_back(entry.path().string());
    return names;
}

void check_reading(std::string_view bytes) {
    const Place& at = place();
    util::write_to_file(at.given, bytes, util::Mode::binary, 0);
    const local::ReadLimits limits = small_limits();
    local::Spool spool(at.folder);
    // Keep about half of the files found in nested archives aside.
    const local::Keeping keeping{spool, [](std::int64_t start) { return start % 2 == 0; }};
    local::Scan scan;
    std::uint64_t progress_calls = 0;
    local::read_given(
        at.given, at.folder, scan, limits, [&](const local::Scan&) { ++progress_calls; }, &keeping);

    check(entries(at.folder) == std::vector<std::string>{at.given});
    check(scan.activities.size() + scan.not_activities <= scan.files);
    check(progress_calls <= scan.files);
    const std::string named = at.given;
    for (const std::string& warning : scan.warnings) {
        check(warning.compare(0, named.size(), named) == 0);
        check(warning.size() > named.size() &&
              (warning[named.size()] == ':' || warning[named.size()] == ' '));
    }
    // Each archive or member that is read is at most one warning more.
    check(scan.warnings.size() <= scan.files + scan.archives + 1);
    if (!util::is_zip_archive(bytes.substr(0, 8))) {
        // A plain file: what the reading finds is what identify tells of it.
        const local::Identity identity = local::identify(local::Kind::fit, bytes);
        check(scan.files == 1 && scan.archives == 0);
        const bool found = identity.outcome == local::Identity::Outcome::activity;
        const bool other = identity.outcome == local::Identity::Outcome::not_activity;
        check(scan.activities.size() == (found ? 1 : 0) && scan.not_activities == (other ? 1 : 0));
        if (found) {
            const local::FoundFile& file = scan.activities.front();
            check(file.kind == local::Kind::fit && file.start == identity.start &&
                  file.length == identity.length);
            check(file.session_starts == identity.session_starts && file.size == bytes.size());
            check(file.where.members.empty() && !file.kept);
        }
        if (found || other) {
            check(scan.warnings.empty());
        } else {
            check(scan.warnings == std::vector<std::string>{at.given + ": " + identity.reason});
        }
    }
    std::vector<local::Locator> where;
    for (const local::FoundFile& file : scan.activities) {
        check(file.where.path == at.given);
        check(file.size <= limits.max_file_bytes);
        // No file unpacks to more than the ratio allows of the given file.
        check(file.size <= std::max(limits.ratio_free_bytes, limits.max_ratio * (bytes.size() + 1)));
        // Inside the given archive at most max_depth archives, then the file.
        check(file.where.members.size() <= static_cast<std::size_t>(limits.max_depth) + 1);
        if (file.kept) check(file.where.members.size() >= 2 && file.kept->size == file.size);
        where.push_back(file.where);
    }
    // What is found reads again to bytes of the same size and start, the bytes
    // kept aside among them.
    std::vector<bool> seen(where.size(), false);
    const auto failures = local::read_each(
        where, at.folder,
        [&](std::size_t which, std::string_view again) {
            check(which < where.size() && !seen[which]);
            seen[which] = true;
            const local::FoundFile& file = scan.activities[which];
            check(again.size() == file.size);
            if (file.kept) check(spool.read(*file.kept) == again);
            const local::Identity identity = local::identify(file.kind, again);
            check(identity.outcome == local::Identity::Outcome::activity && identity.start == file.start);
        },
        limits);
    check(failures.empty());
    check(std::all_of(seen.begin(), seen.end(), [](bool was) { return was; }));
    check(entries(at.folder) == std::vector<std::string>{at.given});
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string_view bytes(reinterpret_cast<const char*>(data), size);
    for (const local::Kind kind : {local::Kind::fit, local::Kind::gpx, local::Kind::tcx}) {
        check_identity(kind, bytes);
    }
    check_reading(bytes);
    return 0;
}
