#pragma once
// Multisport activities: the service lists only the activity itself, so each
// of its parts gets an entry of its own, built from the part's details, right
// after it.

#include <vector>

#include "catalogue/details.hpp"
#include "util/args.hpp"
#include "util/file_writer.hpp"
#include "util/json.hpp"

namespace kestrix::catalogue {

// Walks the page by position and inserts the parts of every multisport
// activity (type key "multi_sport") right after it, in the order of its
// childIds; parts are walked in turn, so a multisport part is expanded too.
// Saves each part's details as "child_<id>.json" with file_writer above
// verbosity 0. On the key route each part's summary also gets "parentId",
// the multisport activity's id, the member the service gives listed parts.
void fetch_multisports(std::vector<Json>& activity_summaries, const HttpCaller& http_caller, const Args& args,
                       const util::FileWriter& file_writer);

// Fills the empty summary from a part's details: activityId, activityName,
// description, activityType {typeId, typeKey, parentTypeId}, eventType
// {typeKey}, the start times, duration, distance, speed and heart rates of
// summaryDTO and elevationCorrected of metadataDTO, in this order.
void copy_details_to_summary(Json& summary, const Json& details);

}  // namespace kestrix::catalogue
