#pragma once
// What every activity of a run shares, made once by the driver and passed by
// reference: the argument record, the seams to the service and the disk, the
// type-name tables, the device cache, the CSV writer and the record held by
// the run.

#include <cstdint>
#include <exception>
#include <functional>
#include <string>
#include <unordered_map>
#include <utility>

#include "csv/csv_filter.hpp"
#include "csv/properties.hpp"
#include "export/lookups.hpp"
#include "service/http/endpoints.hpp"
#include "service/http/request.hpp"
#include "store/run_record.hpp"
#include "util/args.hpp"
#include "util/data_format.hpp"
#include "util/errors.hpp"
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

// An activity's original that the person already has: the extension of its
// kind ("fit", "gpx" or "tcx") and how to read its bytes, which happens only
// when its data file is written.
struct LocalOriginal {
    std::string extension;
    std::function<std::string()> read;
    std::int64_t start = 0;  // the file's own start, seconds since 1970: its member's time
};

// By activity id.
using LocalOriginals = std::unordered_map<std::string, LocalOriginal>;

struct RunContext {
    // The format is read from the argument record once, here; the command
    // line has allowed only the names of util::FORMATS.
    RunContext(const Args& run_args, const Io& run_io, const csv::Properties& activity_types,
               const csv::Properties& event_types, DeviceCache& devices, csv::CsvFilter& filter,
               store::RunRecord& run_record, std::function<bool(const std::exception&)> by_rate_limit = {},
               const LocalOriginals* local_originals = nullptr)
        : args(run_args),
          io(run_io),
          activity_type_name(activity_types),
          event_type_name(event_types),
          device_dict(devices),
          csv_filter(filter),
          record(run_record),
          ended_by_rate_limit(std::move(by_rate_limit)),
          local(local_originals),
          format(format_of(run_args)) {}

    const Args& args;
    const Io& io;
    const csv::Properties& activity_type_name;
    const csv::Properties& event_type_name;
    DeviceCache& device_dict;
    csv::CsvFilter& csv_filter;
    store::RunRecord& record;
    // True for a refusal after the run's wait budget was spent (the run's
    // Access::ended_by_rate_limit); none: never.
    std::function<bool(const std::exception&)> ended_by_rate_limit;
    // The originals found in --from-files; none: every data file is downloaded.
    const LocalOriginals* local;
    util::Format format;

    // The key route asks for less: no device, and zones from the summary.
    service::Route route() const { return service::route_of(args); }

private:
    static util::Format format_of(const Args& args) {
        const auto format = util::format_named(args.format);
        if (!format) throw Failure("unknown format " + args.format);
        return *format;
    }
};

}  // namespace kestrix::exporter
