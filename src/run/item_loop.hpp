#pragma once
// The loop over the action list: each item handed to the activity
// processing, the failures of single activities set aside with --keep-going
// and tried once more, and the status line on a terminal.

#include <exception>
#include <vector>

#include "catalogue/actions.hpp"
#include "export/run_context.hpp"
#include "run/interruption.hpp"
#include "run/json_lines.hpp"
#include "run/run_report.hpp"

namespace kestrix::run {

// True for a failure that concerns the whole run rather than one activity:
// the disk, the connection, the sign-in (HTTP 401), the rate limit whose
// waits are spent (`by_rate_limit`, which the caller's access tells), a
// failure that is none of the program's own; also when one of these caused it.
bool ends_the_run(const std::exception& failure, bool by_rate_limit = false);

// Processes every item in order. Without `keep_going` the first failure ends
// the loop (and the run). With it, a failure of one activity gets an ERROR
// record and the loop goes on; the failed activities are tried once more at
// the end, and those failing again are in the tally. With `status_line`, the
// terminal's last line shows the progress while the loop runs. With `json`,
// each activity's outcome, with the files written for it, gets its line once
// it is final: a failure tried again only after the second try. `reach`, when
// given, is kept up to date with the items handled, so that it tells after an
// interrupt how far the loop got.
Tally export_items(const std::vector<catalogue::ActionItem>& actions, const exporter::RunContext& context,
                   bool status_line, JsonLines* json = nullptr, Reach* reach = nullptr);

}  // namespace kestrix::run
