#pragma once
// Values that both the activity details and the activity summary carry.

#include <optional>
#include <string_view>

#include "util/json.hpp"

namespace kestrix::csv {

// The value under key in the object under container of details when both are
// non-empty; otherwise the summary's value under key when non-empty;
// otherwise nothing. Detail documents carry more precise values than list
// entries, so they come first.
std::optional<Json> from_activities_or_detail(std::string_view key, const Json& summary, const Json& details,
                                              std::string_view container);

}  // namespace kestrix::csv
