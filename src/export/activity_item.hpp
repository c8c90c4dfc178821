#pragma once
// One item of the action list, processed end to end.

#include <cstddef>

#include "catalogue/actions.hpp"
#include "export/run_context.hpp"

namespace kestrix::exporter {

// What became of one item.
enum class ItemOutcome {
    skipped,        // before --start_activity_no
    excluded,       // in the exclusion list
    present,        // exported before, passed over without a request
    written,        // a new data file and its CSV row
    already_there,  // fetched, but its data file was there: no row
};

// Whether every activity to download has its details fetched: on the
// password route, and on the key route for the format "json" (the details are
// the data file) or with --with-details.
bool details_for_every_activity(const Args& args, service::Route route);

// Whether this activity has: besides the above, a multisport activity or part
// (marked by its "parentId") on the key route. Otherwise its row is made from
// the summary.
bool needs_details(const Json& summary, const Args& args, service::Route route);

// A skipped, excluded or present (exported before) item gets its console line. An item to download: its
// details, the extract record and the progress line, the lookups the template
// needs (device always), the data file, and a CSV row only when a new data
// file was written (or one that an ended run left unfinished), after which
// the activity is committed to the record. Failures are not handled here.
ItemOutcome process_activity_item(const catalogue::ActionItem& item, std::size_t number_of_items,
                                  const RunContext& run);

}  // namespace kestrix::exporter
