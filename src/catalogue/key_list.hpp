#pragma once
// The activity list on the key route, whose host fails on large pages and
// serves no count: small pages until one comes back short.

#include <vector>

#include "catalogue/activity_list.hpp"
#include "service/http/request.hpp"
#include "util/args.hpp"
#include "util/file_writer.hpp"
#include "util/json.hpp"

namespace kestrix::catalogue {

// The page size of the service's own example client for this host.
inline constexpr long long KEY_ROUTE_PAGE_LIMIT = 50;

// Fetches pages of at most KEY_ROUTE_PAGE_LIMIT (each as fetch_activity_chunk
// does) until the wanted total is listed or a page brings fewer summaries
// than asked. A page answered 500 is asked again once with half the limit,
// which then holds for the rest of the list; a second 500 ends the run.
ActivityList fetch_activity_list_by_key(const Args& args, const service::HttpCaller& http_caller,
                                        const util::FileWriter& file_writer);

}  // namespace kestrix::catalogue
