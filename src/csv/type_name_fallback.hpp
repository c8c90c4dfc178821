#pragma once
// Type names for a run without the service's type-name tables: each key's
// words in title case, so the name columns still read as names.

#include <string>
#include <string_view>
#include <vector>

#include "csv/properties.hpp"
#include "util/json.hpp"

namespace kestrix::csv {

// "trail_running" gives "Trail Running": underscores become blanks and each
// word is in title case.
std::string words_of_key(std::string_view key);

// Stand-ins for the two type-name tables, covering the type keys of the given
// activity summaries (member "activityType" or "eventType", then "typeKey"),
// and for activity types every parent type key as well. The activity table's
// keys carry the "activity_type_" prefix as the service's table does.
Properties fallback_activity_type_names(const std::vector<const Json*>& summaries);
Properties fallback_event_type_names(const std::vector<const Json*>& summaries);

}  // namespace kestrix::csv
