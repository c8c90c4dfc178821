#pragma once
// The loop over the action list: each item handed to the activity
// processing, the failures of single activities set aside with --keep-going
// and tried once more, and the status line on a terminal.

#include <exception>
#include <functional>
#include <vector>

#include "catalogue/actions.hpp"
#include "csv/csv_filter.hpp"
#include "csv/properties.hpp"
#include "export/activity_item.hpp"
#include "run/run_report.hpp"
#include "store/run_record.hpp"
#include "util/args.hpp"

namespace kestrix::run {

// The run's tables and writer that every item needs.
struct ItemContext {
    exporter::DeviceCache& device_dict;
    const csv::Properties& activity_type_name;
    const csv::Properties& event_type_name;
    csv::CsvFilter& csv_filter;
    const Args& args;
    const exporter::Io& io;
    store::RunRecord& record;
    // True for a refusal after the run's wait budget was spent (the run's
    // Access::ended_by_rate_limit); none: never.
    std::function<bool(const std::exception&)> ended_by_rate_limit = {};
};

// True for a failure that concerns the whole run rather than one activity:
// the disk, the connection, the sign-in (HTTP 401), the rate limit whose
// waits are spent (`by_rate_limit`, which the caller's access tells), a
// failure that is none of the program's own; also when one of these caused it.
bool ends_the_run(const std::exception& failure, bool by_rate_limit = false);

// Processes every item in order. Without `keep_going` the first failure ends
// the loop (and the run). With it, a failure of one activity gets an ERROR
// record and the loop goes on; the failed activities are tried once more at
// the end, and those failing again are in the tally. With `status_line`, the
// terminal's last line shows the progress while the loop runs.
Tally export_items(const std::vector<catalogue::ActionItem>& actions, const ItemContext& context,
                   bool status_line);

}  // namespace kestrix::run
