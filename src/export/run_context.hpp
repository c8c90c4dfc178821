#pragma once
// What every activity of a run shares, made once by the driver and passed by
// reference: the argument record, the seams to the service and the disk, the
// type-name tables, the device cache, the CSV writer and the record held by
// the run.

#include <exception>
#include <functional>

#include "csv/csv_filter.hpp"
#include "csv/properties.hpp"
#include "export/lookups.hpp"
#include "service/http/endpoints.hpp"
#include "service/http/request.hpp"
#include "store/run_record.hpp"
#include "util/args.hpp"
#include "util/file_writer.hpp"

namespace kestrix::exporter {

// The operations through which an activity reaches the service and the disk:
// the driver passes its access's fetch_text and fetch, and write_to_file; tests
// pass fakes that record what is asked and written.
struct Io {
    HttpCaller http_caller;  // the documents, as UTF-8 text
    HttpCaller data_caller;  // the data files, as the bytes received
    FileWriter file_writer;
    // The GPX and TCX made from a FIT file, written as they are made.
    util::PieceWriter piece_writer = util::write_in_pieces;
};

struct RunContext {
    const Args& args;
    const Io& io;
    const csv::Properties& activity_type_name;
    const csv::Properties& event_type_name;
    DeviceCache& device_dict;
    csv::CsvFilter& csv_filter;
    store::RunRecord& record;
    // True for a refusal after the run's wait budget was spent (the run's
    // Access::ended_by_rate_limit); none: never.
    std::function<bool(const std::exception&)> ended_by_rate_limit = {};

    // The key route asks for less: no device, and zones from the summary.
    service::Route route() const { return service::route_of(args); }
};

}  // namespace kestrix::exporter
