#include "csv/summary_as_details.hpp"

#include <string>

namespace kestrix::csv {

Json details_from_summary(const Json& summary, const std::optional<std::string>& file_format) {
    Json details = {{"summaryDTO", Json::object()},
                    {"accessControlRuleDTO", Json::object()},
                    {"metadataDTO", Json::object()},
                    {"timeZoneUnitDTO", Json::object()}};
    if (file_format) details["metadataDTO"]["fileFormat"] = {{"formatKey", *file_format}};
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
