#pragma once
// The action list: what happens to each entry of the activity list.

#include <string>
#include <vector>

#include "util/json.hpp"

namespace kestrix::catalogue {

// What happens to an entry; the export may turn download into present. The
// letters are a short form for tables of cases.
enum class Action : char { skip = 's', exclude = 'e', download = 'd', present = 'p' };

struct ActionItem {
    long long index;  // 0-based position in the activity list, parts included
    Action action;
    Json activity;  // the activity summary
};

// Entries before the 1-based position start are skipped; of the rest, those
// whose id's number text is in exclude_list are excluded, the others
// downloaded. Skipping is tested first.
std::vector<ActionItem> annotate_activity_list(std::vector<Json> activities, long long start,
                                               const std::vector<std::string>& exclude_list);

}  // namespace kestrix::catalogue
