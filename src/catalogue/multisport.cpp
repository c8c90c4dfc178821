#include "catalogue/multisport.hpp"

#include "util/files.hpp"
#include "util/members.hpp"
#include "util/number_text.hpp"
#include "util/presence.hpp"

namespace kestrix::catalogue {

namespace {

// The type key, or null when activityType is missing, null or empty or has
// no typeKey.
Json type_key(const Json& summary) {
    if (util::absent_or_null("activityType", summary)) return nullptr;
    return util::exists(summary["activityType"], "typeKey");
}

// A member taken only when it holds a non-empty value.
Json when_present(const Json& record, const char* key) {
    return util::present(key, record) ? record[key] : Json(nullptr);
}

}  // namespace

void copy_details_to_summary(Json& summary, const Json& details) {
    summary["activityId"] = util::required(details, "activityId");
    summary["activityName"] = util::required(details, "activityName");
    summary["description"] = when_present(details, "description");

    const Json& type = util::exists(details, "activityTypeDTO");
    summary["activityType"] = {{"typeId", when_present(type, "typeId")},
                               {"typeKey", when_present(type, "typeKey")},
                               {"parentTypeId", when_present(type, "parentTypeId")}};
    summary["eventType"] = {{"typeKey", when_present(util::exists(details, "eventType"), "typeKey")}};

    // Measured values are taken whatever they are: 0 stays 0, null stays null.
    const Json& dto = util::exists(details, "summaryDTO");
    for (const char* key :
         {"startTimeLocal", "startTimeGMT", "duration", "distance", "averageSpeed", "maxHR", "averageHR"}) {
        summary[key] = util::exists(dto, key);
    }
    summary["elevationCorrected"] = util::exists(util::exists(details, "metadataDTO"), "elevationCorrected");
}

void fetch_multisports(std::vector<Json>& activity_summaries, const HttpCaller& http_caller, const Args& args,
                       const util::FileWriter& file_writer) {
    // Parts inserted during the walk lie ahead of the position and are walked too.
    for (std::size_t i = 0; i < activity_summaries.size(); ++i) {
        const Json key = type_key(activity_summaries[i]);
        if (key != "multi_sport") continue;
        const Json& parent_id = util::required_number(activity_summaries[i], "activityId", {"summary"});
        const Details parent = fetch_details(parent_id, http_caller, service::route_of(args));
        const Json& child_ids = util::exists(util::exists(parent.document, "metadataDTO"), "childIds");
        if (!child_ids.is_array()) continue;
        const Json parent_mark = parent_id;  // a copy: the insertions below move the summaries
        // Last to first, each right after the parent: they end up in childIds order.
        for (auto child = child_ids.rbegin(); child != child_ids.rend(); ++child) {
            util::number_value(*child, "childIds", {"metadataDTO"});
            const Details part = fetch_details(*child, http_caller, service::route_of(args));
            if (args.verbosity > 0) {
                file_writer(
                    util::in_directory(args.directory, "child_" + util::number_text(*child) + ".json"),
                    part.text, util::Mode::text, 0);
            }
            Json summary = Json::object();
            copy_details_to_summary(summary, part.document);
            // The key route makes a listed activity's row from its summary, but
            // a part's summary holds only what its details gave: the mark sends
            // the part to its details again, as the password route does.
            if (service::route_of(args) == service::Route::key) summary["parentId"] = parent_mark;
            activity_summaries.insert(activity_summaries.begin() + static_cast<std::ptrdiff_t>(i) + 1,
                                      std::move(summary));
        }
    }
}

}  // namespace kestrix::catalogue
