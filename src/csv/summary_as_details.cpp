#include "csv/summary_as_details.hpp"

#include <string>

namespace kestrix::csv {

Json details_from_summary(const Json& summary) {
    Json details = {{"summaryDTO", Json::object()},
                    {"accessControlRuleDTO", Json::object()},
                    {"metadataDTO", Json::object()},
                    {"timeZoneUnitDTO", Json::object()}};
    if (!summary.is_object()) return details;
    for (const SummarySource& source : SUMMARY_SOURCES) {
        auto found = summary.find(source.summary_member);
        if (found == summary.end()) continue;
        if (!source.summary_inner.empty()) {
            if (!found->is_object()) continue;
            const auto inner = found->find(source.summary_inner);
            if (inner == found->end()) continue;
            found = inner;
        }
        Json& into = source.container.empty() ? details : details[std::string(source.container)];
        into[std::string(source.member)] = *found;
    }
    return details;
}

}  // namespace kestrix::csv
