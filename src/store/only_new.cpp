#include "store/only_new.hpp"

#include "store/filtering.hpp"
#include "store/present_files.hpp"
#include "util/number_text.hpp"

namespace kestrix::store {

std::unordered_set<std::string> exported_before(const std::string& directory) {
    const std::vector<std::string> recorded = recorded_ids(directory);
    if (recorded.empty()) return {};
    const std::unordered_set<std::string> present = activities_with_data_files(directory);
    std::unordered_set<std::string> exported;
    for (const std::string& id : recorded) {
        if (present.contains(id)) exported.insert(id);
    }
    return exported;
}

void mark_exported_before(std::vector<catalogue::ActionItem>& actions,
                          const std::unordered_set<std::string>& exported) {
    if (exported.empty()) return;
    for (auto& item : actions) {
        if (item.action != catalogue::Action::download || !item.activity.is_object()) continue;
        const auto id = item.activity.find("activityId");
        // An id that is no integer is left to the processing, which reports it.
        if (id == item.activity.end() || !id->is_number_integer()) continue;
        if (exported.contains(util::number_text(*id))) item.action = catalogue::Action::present;
    }
}

}  // namespace kestrix::store
