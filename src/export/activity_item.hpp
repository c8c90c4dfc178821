#pragma once
// One item of the action list, processed end to end.

#include <cstddef>

#include "catalogue/actions.hpp"
#include "csv/csv_filter.hpp"
#include "csv/properties.hpp"
#include "export/lookups.hpp"
#include "export/run_record.hpp"
#include "service/http/endpoints.hpp"
#include "util/args.hpp"

namespace kestrix::exporter {

// The operations through which an activity reaches the service and the disk:
// the driver passes its access's fetch_text and fetch, and write_to_file; tests
// pass fakes that record what is asked and written.
struct Io {
    HttpCaller http_caller;  // the documents, as UTF-8 text
    HttpCaller data_caller;  // the data files, as the bytes received
    FileWriter file_writer;
    // The key route asks for less: no device, and zones from the summary.
    service::Route route = service::Route::password;
};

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
                                  DeviceCache& device_dict, const csv::Properties& activity_type_name,
                                  const csv::Properties& event_type_name, csv::CsvFilter& csv_filter,
                                  const Args& args, const Io& io, RunRecord& record);

}  // namespace kestrix::exporter
