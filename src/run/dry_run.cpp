#include "run/dry_run.hpp"

#include <fmt/format.h>

#include "run/json_lines.hpp"
#include "util/members.hpp"
#include "util/number_text.hpp"

namespace kestrix::run {

std::string_view dry_run_outcome(const catalogue::ActionItem& item,
                                 const std::unordered_set<std::string>& with_data_files) {
    switch (item.action) {
        case catalogue::Action::skip:
            return outcome::skipped;
        case catalogue::Action::exclude:
            return outcome::excluded;
        case catalogue::Action::present:
            return outcome::present;
        case catalogue::Action::download:
            break;
    }
    const std::string id = util::number_text(util::required_number(item.activity, "activityId", {"summary"}));
    return with_data_files.contains(id) ? outcome::already_there : outcome::would_fetch;
}

std::vector<std::string> dry_run_lines(const std::vector<catalogue::ActionItem>& actions,
                                       const std::unordered_set<std::string>& with_data_files,
                                       const std::unordered_set<std::string>& from_local) {
    std::vector<std::string> lines;
    std::size_t fetch = 0, local = 0, present = 0, there = 0, excluded = 0, skipped = 0;
    for (const auto& item : actions) {
        const std::string id =
            util::number_text(util::required_number(item.activity, "activityId", {"summary"}));
        const std::string_view result = dry_run_outcome(item, with_data_files);
        std::string_view what;
        if (result == outcome::skipped) {
            what = "Skipping     ";
            ++skipped;
        } else if (result == outcome::excluded) {
            what = "Excluding    ";
            ++excluded;
        } else if (result == outcome::present) {
            what = "Present      ";
            ++present;
        } else if (result == outcome::already_there) {
            what = "Already there";
            ++there;
        } else {
            what = "Would fetch  ";
            ++fetch;
        }
        std::string line =
            fmt::format("{}: Garmin Connect activity ({}/{}) [{}]", what, item.index + 1, actions.size(), id);
        if (item.action == catalogue::Action::download) {
            const auto name = item.activity.find("activityName");
            if (name != item.activity.end() && name->is_string()) line += " " + name->get<std::string>();
        }
        if (result == outcome::would_fetch && from_local.contains(id)) {
            line += " from the local file";
            ++local;
        }
        lines.push_back(std::move(line));
    }
    const std::string local_part = from_local.empty() ? "" : fmt::format(" ({} from local files)", local);
    std::string counts = fmt::format("Dry run: {} to fetch{}, {} present, {} already there, {} excluded",
                                     fetch, local_part, present, there, excluded);
    if (skipped > 0) counts += fmt::format(", {} skipped", skipped);
    lines.push_back(counts + "; nothing was written.");
    return lines;
}

}  // namespace kestrix::run
