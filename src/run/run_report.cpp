#include "run/run_report.hpp"

#include <cmath>

#include <fmt/format.h>

#include "run/progress.hpp"

namespace kestrix::run {

namespace {

std::string plural(std::size_t count, std::string_view one, std::string_view more) {
    return fmt::format("{} {}", count, count == 1 ? one : more);
}

// "no waits for rate limits" or "2 waits for rate limits, 1:30 in all".
std::string waits_text(const RunFigures& figures) {
    if (figures.waits == 0) return "no waits for rate limits";
    return fmt::format("{} for rate limits, {} in all",
                       plural(static_cast<std::size_t>(figures.waits), "wait", "waits"),
                       clock_text(figures.waited_seconds));
}

}  // namespace

std::vector<std::string> summary_lines(const Tally& tally, const RunFigures& figures) {
    const std::string local =
        tally.from_local > 0 ? fmt::format(" ({} from local files)", tally.from_local) : "";
    std::string counts = fmt::format(
        "{} new{}, {} present (passed over), {} already there, {} excluded, {} failed", tally.written, local,
        tally.present, tally.already_there, tally.excluded, tally.failed.size());
    if (tally.skipped > 0) counts += fmt::format(", {} skipped", tally.skipped);
    return {
        "Summary: " + counts,
        fmt::format("         {}; took {}", waits_text(figures), clock_text(figures.seconds)),
        fmt::format("         folder {}, {} added", figures.directory,
                    plural(tally.written, "CSV row", "CSV rows")),
    };
}

std::vector<std::string> failed_lines(const std::vector<FailedActivity>& failed,
                                      const std::optional<std::string>& exclude_file) {
    std::vector<std::string> lines;
    lines.push_back(fmt::format("{} failed twice:", plural(failed.size(), "activity", "activities")));
    std::string ids;
    for (const auto& activity : failed) {
        lines.push_back(fmt::format("  {}: {}", activity.id, activity.reason));
        ids += fmt::format("{}\"{}\"", ids.empty() ? "" : ", ", activity.id);
    }
    if (exclude_file) {
        lines.push_back(fmt::format("To pass them over, add {} to the \"ids\" of {}", ids, *exclude_file));
    } else {
        lines.push_back(fmt::format(
            "To pass them over, put {{\"ids\": [{}]}} into a file, say skip.json, and add --exclude "
            "skip.json",
            ids));
    }
    return lines;
}

}  // namespace kestrix::run
