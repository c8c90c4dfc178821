#include "catalogue/actions.hpp"

#include <algorithm>
#include <unordered_set>

#include "util/members.hpp"
#include "util/number_text.hpp"

namespace kestrix::catalogue {

std::vector<ActionItem> annotate_activity_list(std::vector<Json> activities, long long start,
                                               const std::vector<std::string>& exclude_list) {
    const std::unordered_set<std::string> excluded(exclude_list.begin(), exclude_list.end());
    std::vector<ActionItem> actions;
    actions.reserve(activities.size());
    long long index = 0;
    for (auto& activity : activities) {
        Action action = Action::download;
        if (index + 1 < start) {  // index < start - 1, without overflow for the smallest start
            action = Action::skip;
        } else if (excluded.contains(
                       util::number_text(util::required_number(activity, "activityId", {"summary"})))) {
            action = Action::exclude;
        }
        actions.push_back({index, action, std::move(activity)});
        ++index;
    }
    return actions;
}

}  // namespace kestrix::catalogue
