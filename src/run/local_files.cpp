#include "run/local_files.hpp"

#include "local/matching.hpp"
#include "local/reading.hpp"
#include "local/reread.hpp"
#include "util/console.hpp"
#include "util/log.hpp"

namespace kestrix::run {

exporter::LocalOriginals read_local_files(const Args& args,
                                          const std::vector<catalogue::ActionItem>& actions) {
    exporter::LocalOriginals found;
    if (args.from_files.empty()) return found;
    // Only the activities that this run would download can be saved a download.
    std::vector<local::Listed> listed;
    for (const auto& item : actions) {
        if (item.action != catalogue::Action::download) continue;
        if (auto one = local::listed_from_summary(item.activity)) listed.push_back(std::move(*one));
    }
    const std::string temporary_folder = args.directory;
    for (const std::string& path : args.from_files) {
        local::Scan scan;
        local::read_given(path, temporary_folder, scan);
        for (const auto& warning : scan.warnings) log::warning("{}", warning);
        std::vector<local::Listed> open;
        for (const auto& one : listed)
            if (!found.contains(one.id)) open.push_back(one);
        const auto matches = local::match(open, scan.activities);
        for (const auto& pair : matches) {
            const local::FoundFile& file = scan.activities[pair.file];
            found[open[pair.listed].id] = {local::kind_extension(file.kind),
                                           [where = file.where, temporary_folder] {
                                               return local::read_again(where, temporary_folder);
                                           }};
        }
        util::print_line("Reading " + std::to_string(scan.files) + " files in " + path + ": " +
                         std::to_string(scan.activities.size()) + " activity files, " +
                         std::to_string(matches.size()) + " matched");
    }
    return found;
}

}  // namespace kestrix::run
