#include "run/local_files.hpp"

#include <algorithm>
#include <map>
#include <memory>
#include <utility>

#include "local/matching.hpp"
#include "local/reading.hpp"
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
    std::map<std::size_t, std::string> held;     // bytes read ahead, by file
    std::map<std::size_t, std::string> refused;  // failures read ahead, by file

    void read_from(std::size_t first) {
        std::vector<local::Locator> batch;
        std::uint64_t bytes = 0;
        for (std::size_t at = first; at < where.size() && batch.size() < READ_AHEAD_FILES; ++at) {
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
                                                        ReadBatch read_batch) {
    auto ahead = std::make_shared<ReadAhead>();
    ahead->where = std::move(where);
    ahead->sizes = std::move(sizes);
    ahead->read_batch = std::move(read_batch);
    std::vector<std::function<std::string()>> reads;
    for (std::size_t which = 0; which < ahead->where.size(); ++which)
        reads.emplace_back([ahead, which] { return ahead->take(which); });
    return reads;
}

exporter::LocalOriginals read_local_files(const Args& args,
                                          const std::vector<catalogue::ActionItem>& actions) {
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
    const std::string temporary_folder = args.directory;
    // A killed run's copy of a nested part can be as large as the part: it
    // goes before this run makes its own, not after all are read.
    if (!args.dry_run) util::remove_leftover_temporaries(temporary_folder);
    for (const std::string& path : args.from_files) {
        local::Scan scan;
        local::read_given(path, temporary_folder, scan);
        for (const auto& warning : scan.warnings) log::warning("{}", warning);
        std::vector<local::Listed> open;
        std::vector<std::size_t> open_item;
        for (std::size_t at = 0; at < listed.size(); ++at) {
            if (found.contains(listed[at].id)) continue;
            open.push_back(listed[at]);
            open_item.push_back(listed_item[at]);
        }
        const auto matches = local::match(open, scan.activities);
        for (const auto& pair : matches) {
            const local::FoundFile& file = scan.activities[pair.file];
            found[open[pair.listed].id] = {local::kind_extension(file.kind), {}};
            matched.push_back({open_item[pair.listed], open[pair.listed].id, file.where, file.size});
        }
        util::print_line("Reading " + std::to_string(scan.files) + " files in " + path + ": " +
                         std::to_string(scan.activities.size()) + " activity files, " +
                         std::to_string(matches.size()) + " matched");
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
