#include "csv/detail_or_summary.hpp"

#include "util/presence.hpp"

namespace kestrix::csv {

std::optional<Json> from_activities_or_detail(std::string_view key, const Json& summary, const Json& details,
                                              std::string_view container) {
    if (util::present(container, details)) {
        const Json& inner = *details.find(container);
        if (util::present(key, inner)) return *inner.find(key);
    }
    if (util::present(key, summary)) return *summary.find(key);
    return std::nullopt;
}

}  // namespace kestrix::csv
