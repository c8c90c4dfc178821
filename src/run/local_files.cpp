#include "run/local_files.hpp"

#include <algorithm>
#include <filesystem>
#include <map>
#include <memory>
#include <optional>
#include <utility>

#include "local/matching.hpp"
#include "local/reading.hpp"
#include "run/progress.hpp"
#include "util/clock.hpp"
#include "util/console.hpp"
#include "util/errors.hpp"
#include "util/leftovers.hpp"
#include "util/log.hpp"

namespace kestrix::run {

namespace {

struct ReadAhead {
    std::vector<local::Locator> where;
    std::vector<std::uint64_t> sizes;
    ReadBatch read_batch;
    std::size_t max_files = READ_AHEAD_FILES;
    std::map<std::size_t, std::string> held;     // bytes read ahead, by file
    std::map<std::size_t, std::string> refused;  // failures read ahead, by file

    void read_from(std::size_t first) {
        std::vector<local::Locator> batch;
        std::uint64_t bytes = 0;
        for (std::size_t at = first; at < where.size() && batch.size() < max_files; ++at) {
            if (!batch.empty() && bytes + sizes[at] > READ_AHEAD_BYTES) break;
            bytes += sizes[at];
            batch.push_back(where[at]);
        }
        const auto failures = read_batch(batch, [&](std::size_t which, std::string_view read) {
            held[first + which] = std::string(read);
        });
        for (const auto& failure : failures) refused[first + failure.which] = failure.reason;
    }

    std::string take(std::size_t which) {
        // Files passed over are not wanted any more; asked for again, they are read again.
        held.erase(held.begin(), held.lower_bound(which));
        refused.erase(refused.begin(), refused.lower_bound(which));
        if (!held.contains(which) && !refused.contains(which)) read_from(which);
        if (const auto failed = refused.find(which); failed != refused.end()) {
            std::string reason = std::move(failed->second);
            refused.erase(failed);
            throw Failure(reason);
        }
        const auto found = held.find(which);
        std::string bytes = std::move(found->second);
        held.erase(found);
        return bytes;
    }
};

}  // namespace

std::vector<std::function<std::string()>> batched_reads(std::vector<local::Locator> where,
                                                        std::vector<std::uint64_t> sizes,
                                                        ReadBatch read_batch, std::size_t max_files) {
    auto ahead = std::make_shared<ReadAhead>();
    ahead->where = std::move(where);
    ahead->sizes = std::move(sizes);
    ahead->read_batch = std::move(read_batch);
    ahead->max_files = max_files;
    std::vector<std::function<std::string()>> reads;
    for (std::size_t which = 0; which < ahead->where.size(); ++which)
        reads.emplace_back([ahead, which] { return ahead->take(which); });
    return reads;
}

std::string reading_status(const std::string& path, const local::Scan& scan) {
    // The counts first: a narrow terminal cuts the line's end.
    return "Reading: " + std::to_string(scan.files) + " files, " + std::to_string(scan.activities.size()) +
           " activity files in " + path;
}

namespace {

// One given path read whole. A big archive takes a while: on a terminal the
// status line counts the files as they are read, redrawn at most a few times
// a second, and is taken away at the end, also by an exception.
local::Scan read_path(const std::string& path, const std::string& temporary_folder,
                      const local::Keeping* keeping, bool on_terminal) {
    local::Scan scan;
    double drawn = -1;
    local::Progress progress;
    if (on_terminal)
        progress = [&](const local::Scan& so_far) {
            const double now = util::monotonic_seconds();
            if (drawn >= 0 && now - drawn < STATUS_REDRAW_SECONDS) return;
            drawn = now;
            util::show_status_line(reading_status(path, so_far));
        };
    {
        const StatusLineEraser eraser;
        local::read_given(path, temporary_folder, scan, {}, progress, keeping);
    }
    return scan;
}

}  // namespace

exporter::LocalOriginals read_local_files(const Args& args, const std::vector<catalogue::ActionItem>& actions,
                                          bool on_terminal) {
    exporter::LocalOriginals found;
    if (args.from_files.empty()) return found;
    // Only the activities that this run would download can be saved a download.
    std::vector<local::Listed> listed;
    std::vector<std::size_t> listed_item;  // the item of each listed activity
    for (std::size_t item = 0; item < actions.size(); ++item) {
        if (actions[item].action != catalogue::Action::download) continue;
        if (auto one = local::listed_from_summary(actions[item].activity)) {
            listed.push_back(std::move(*one));
            listed_item.push_back(item);
        }
    }
    struct Matched {
        std::size_t item;
        std::string id;
        local::Locator where;
        std::uint64_t size;
    };
    std::vector<Matched> matched;
    // A dry run creates no export folder, so without one large nested archives go unread.
    std::error_code error;
    const std::string temporary_folder = args.dry_run && !std::filesystem::is_directory(args.directory, error)
                                             ? std::string()
                                             : args.directory;
    // A killed run's copy of a nested part can be as large as the part: it
    // goes before this run makes its own, not after all are read.
    if (!args.dry_run) util::remove_leftover_temporaries(temporary_folder);
    // Files inside nested archives that may match are kept aside as they are read: reading them
    // again by their locators would unpack a nested archive once per batch, which for the parts of
    // a large account export means gigabytes copied again and again. A dry run reads none again.
    std::shared_ptr<local::Spool> spool;
    try {
        if (!args.dry_run) spool = std::make_shared<local::Spool>(args.directory);
    } catch (const OsError&) {
        // Then every file is read again from where it was found.
    }
    std::vector<std::int64_t> starts;
    starts.reserve(listed.size());
    for (const auto& one : listed) starts.push_back(one.start);
    std::sort(starts.begin(), starts.end());
    const auto wanted = [&starts](std::int64_t start) {
        const auto near = std::lower_bound(starts.begin(), starts.end(), start - local::START_TOLERANCE);
        return near != starts.end() && *near <= start + local::START_TOLERANCE;
    };
    std::optional<local::Keeping> keeping;
    if (spool) keeping.emplace(local::Keeping{*spool, wanted});
    // Every given path is read before any file is tied: a nearer file in a
    // later path wins over one in an earlier path, as within one path, so no
    // activity takes a file that is nearer another's.
    std::vector<local::FoundFile> every;
    std::vector<std::size_t> path_of;  // the given path of each file in every
    std::vector<std::uint64_t> files_in(args.from_files.size());
    std::vector<std::size_t> activities_in(args.from_files.size());
    for (std::size_t at = 0; at < args.from_files.size(); ++at) {
        local::Scan scan =
            read_path(args.from_files[at], temporary_folder, keeping ? &*keeping : nullptr, on_terminal);
        for (const auto& warning : scan.warnings) log::warning("{}", warning);
        files_in[at] = scan.files;
        activities_in[at] = scan.activities.size();
        for (auto& file : scan.activities) {
            every.push_back(std::move(file));
            path_of.push_back(at);
        }
    }
    std::vector<std::size_t> matched_in(args.from_files.size());
    for (const auto& pair : local::match(listed, every)) {
        const local::FoundFile& file = every[pair.file];
        exporter::LocalOriginal& original = found[listed[pair.listed].id];
        original = {local::kind_extension(file.kind), {}, file.start};
        if (file.kept) {
            original.read = [spool, slice = *file.kept] { return spool->read(slice); };
        } else {
            matched.push_back({listed_item[pair.listed], listed[pair.listed].id, file.where, file.size});
        }
        ++matched_in[path_of[pair.file]];
    }
    for (std::size_t at = 0; at < args.from_files.size(); ++at) {
        util::print_line("Reading " + std::to_string(files_in[at]) + " files in " + args.from_files[at] +
                         ": " + std::to_string(activities_in[at]) + " activity files, " +
                         std::to_string(matched_in[at]) + " matched");
    }
    // The data files are written in item order, so their bytes are read ahead in it.
    std::sort(matched.begin(), matched.end(),
              [](const Matched& a, const Matched& b) { return a.item < b.item; });
    std::vector<local::Locator> where;
    std::vector<std::uint64_t> sizes;
    for (const auto& one : matched) {
        where.push_back(one.where);
        sizes.push_back(one.size);
    }
    auto reads = batched_reads(std::move(where), std::move(sizes),
                               [temporary_folder](const auto& batch, const auto& visit) {
                                   return local::read_each(batch, temporary_folder, visit);
                               });
    for (std::size_t at = 0; at < matched.size(); ++at) found[matched[at].id].read = std::move(reads[at]);
    return found;
}

}  // namespace kestrix::run
