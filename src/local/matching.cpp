#include "local/matching.hpp"

#include <algorithm>
#include <cmath>
#include <numeric>

#include "local/time_text.hpp"

namespace kestrix::local {

namespace {

std::optional<double> number_member(const Json& summary, const char* key) {
    const auto found = summary.find(key);
    if (found == summary.end() || !found->is_number()) return std::nullopt;
    const double value = found->get<double>();
    return std::isfinite(value) ? std::optional<double>(value) : std::nullopt;
}

std::int64_t distance(std::int64_t a, std::int64_t b) {
    return a > b ? a - b : b - a;
}

}  // namespace

std::optional<Listed> listed_from_summary(const Json& summary) {
    if (!summary.is_object()) return std::nullopt;
    Listed listed;
    const auto id = summary.find("activityId");
    if (id == summary.end()) return std::nullopt;
    if (id->is_number_integer()) {
        listed.id = id->dump();
    } else if (id->is_string() && !id->get_ref<const std::string&>().empty()) {
        listed.id = id->get<std::string>();
    } else {
        return std::nullopt;
    }
    if (const auto begin = number_member(summary, "beginTimestamp")) {
        listed.start = static_cast<std::int64_t>(std::floor(*begin / 1000));
    } else if (const auto text = summary.find("startTimeGMT"); text != summary.end() && text->is_string()) {
        const auto start = utc_seconds(text->get_ref<const std::string&>());
        if (!start) return std::nullopt;
        listed.start = *start;
    } else {
        return std::nullopt;
    }
    auto length = number_member(summary, "elapsedDuration");
    if (!length) length = number_member(summary, "duration");
    if (length && *length >= 0) listed.length = static_cast<std::int64_t>(std::llround(*length));
    return listed;
}

bool can_match(const Listed& listed, const FoundFile& file) {
    if (distance(listed.start, file.start) > START_TOLERANCE) return false;
    if (!listed.length || !file.length) return true;
    const std::int64_t apart = distance(*listed.length, *file.length);
    const auto longer = static_cast<double>(std::max(*listed.length, *file.length));
    return apart <= LENGTH_TOLERANCE || static_cast<double>(apart) <= LENGTH_SHARE * longer;
}

std::vector<Match> match(const std::vector<Listed>& listed, const std::vector<FoundFile>& files) {
    // Both sorted by start, a window of the files within the tolerance moves
    // along the activities: each pair that can match is seen once.
    std::vector<std::size_t> by_start(files.size());
    std::iota(by_start.begin(), by_start.end(), std::size_t{0});
    std::sort(by_start.begin(), by_start.end(), [&](std::size_t a, std::size_t b) {
        return files[a].start < files[b].start || (files[a].start == files[b].start && a < b);
    });
    std::vector<std::size_t> listed_order(listed.size());
    std::iota(listed_order.begin(), listed_order.end(), std::size_t{0});
    std::sort(listed_order.begin(), listed_order.end(),
              [&](std::size_t a, std::size_t b) { return listed[a].start < listed[b].start; });

    struct Pair {
        std::int64_t apart;
        std::size_t listed;
        std::size_t file;
    };
    std::vector<Pair> pairs;
    std::size_t low = 0;
    for (const std::size_t l : listed_order) {
        const std::int64_t start = listed[l].start;
        while (low < by_start.size() && files[by_start[low]].start < start - START_TOLERANCE) ++low;
        for (std::size_t at = low; at < by_start.size(); ++at) {
            const FoundFile& file = files[by_start[at]];
            if (file.start > start + START_TOLERANCE) break;
            if (can_match(listed[l], file)) pairs.push_back({distance(start, file.start), l, by_start[at]});
        }
    }
    std::sort(pairs.begin(), pairs.end(), [](const Pair& a, const Pair& b) {
        if (a.apart != b.apart) return a.apart < b.apart;
        if (a.listed != b.listed) return a.listed < b.listed;
        return a.file < b.file;
    });
    std::vector<bool> listed_taken(listed.size());
    std::vector<bool> file_taken(files.size());
    std::vector<Match> matches;
    for (const Pair& pair : pairs) {
        if (listed_taken[pair.listed] || file_taken[pair.file]) continue;
        listed_taken[pair.listed] = true;
        file_taken[pair.file] = true;
        matches.push_back({pair.listed, pair.file});
    }
    std::sort(matches.begin(), matches.end(),
              [](const Match& a, const Match& b) { return a.listed < b.listed; });
    return matches;
}

}  // namespace kestrix::local
