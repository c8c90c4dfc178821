#pragma once
// Activities older than the TOTAL_ACTIVITY_LIMIT listed, which the listing
// cannot reach.

#include "catalogue/activity_list.hpp"
#include "service/http/request.hpp"
#include "util/args.hpp"

namespace kestrix::catalogue {

// With --only-new, --since or --until: when the count asked for more than
// TOTAL_ACTIVITY_LIMIT and the listing reached it, asks the list for one
// summary past it (start TOTAL_ACTIVITY_LIMIT, limit 1, the same date range).
// When one comes back, logs a WARNING that older activities exist beyond the
// ones listed and that a range of dates (--until, --since) reaches them. An
// HTTP error of that request only leaves the warning out: the listing itself
// is complete. Without those options nothing is asked.
void warn_of_unlisted_activities(const Args& args, const ActivityList& list,
                                 const service::HttpCaller& http_caller);

}  // namespace kestrix::catalogue
