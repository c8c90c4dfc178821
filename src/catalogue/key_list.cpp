/*
 * Pages through the activity list by offset, one request per loop pass, and gathers the summaries
 * in one vector. The running count of what the service returned is both the next page's start and
 * the measure of what is still wanted. An HTTP error that does not qualify for the smaller retry
 * goes to the caller, and the pages gathered so far go with it.
 */
#include "catalogue/key_list.hpp"

#include <algorithm>
#include <utility>

#include "catalogue/activity_list.hpp"
#include "service/http/errors.hpp"
#include "util/console.hpp"
#include "util/log.hpp"

namespace kestrix::catalogue {

ActivityList fetch_activity_list_by_key(const Args& args, const service::HttpCaller& http_caller,
                                        const util::FileWriter& file_writer) {
    const long long wanted = wanted_total(args.count);
    long long page_limit = KEY_ROUTE_PAGE_LIMIT;
    bool halved = false;
    std::vector<Json> activities;
    long long listed = 0;
    while (listed < wanted) {
        const long long limit = std::min(page_limit, wanted - listed);
        std::pair<std::vector<Json>, long long> chunk;
        try {
            chunk = fetch_activity_chunk(args, limit, listed, http_caller, file_writer);
        } catch (const service::HttpError& error) {
            // A limit of 1 is not halved, since 1 / 2 would ask for 0 activities.
            if (error.status() != 500 || halved || limit < 2) throw;
            util::print_line(" Failed.");
            // Halves the limit that failed, which near the end is below page_limit: with 130
            // wanted, a failed second page of 30 continues in pages of 15.
            page_limit = limit / 2;
            halved = true;
            log::warning("The list page was answered 500; asking again with {} activities per page",
                         page_limit);
            continue;
        }
        auto& [page, returned] = chunk;
        activities.insert(activities.end(), std::make_move_iterator(page.begin()),
                          std::make_move_iterator(page.end()));
        listed += returned;
        if (returned < limit) break;
    }
    return {std::move(activities), listed};
}

}  // namespace kestrix::catalogue
