#pragma once
// The supplementary lookups of one activity: its device (through the
// run-wide device cache), samples, gear and heart-rate zones. Each saves the
// service's answer in the export directory.

#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <string_view>

#include "csv/extract.hpp"
#include "service/http/endpoints.hpp"
#include "service/http/request.hpp"
#include "util/args.hpp"
#include "util/file_writer.hpp"
#include "util/json.hpp"

namespace kestrix::exporter {

// Installation id (as the document holds it) to device text or none; each id
// is looked up at most once per run.
using DeviceCache = std::map<Json, std::optional<std::string>>;

using service::HttpCaller;
using util::FileWriter;

// "<productDisplayName> <versionString>", "device-id:<id>" for an empty
// answer, or none. Writes "device_<id>.json" when it asks the service.
std::optional<std::string> extract_device(DeviceCache& device_dict, const Json& details,
                                          std::int64_t start_time_seconds, const Args& args,
                                          const HttpCaller& http_caller, const FileWriter& file_writer);

// The five zone slots from the zone list, saved as "activity_<id>_zones.json".
csv::HrZones load_zones(const std::string& activity_id, std::int64_t start_time_seconds, const Args& args,
                        const HttpCaller& http_caller, const FileWriter& file_writer);

// The first gear entry's display name, else its make and model, else none.
// An HTTP error is logged at INFO and gives none. Above verbosity 0 a
// non-empty gear list is saved as "activity_<id>-gear.json", without a time.
std::optional<std::string> load_gear(const std::string& activity_id, const Args& args,
                                     const HttpCaller& http_caller, const FileWriter& file_writer,
                                     service::Route route = service::Route::password);

// The samples document, saved as "activity_<id>_samples.json". An HTTP error
// is logged (INFO and a failure record) and gives none.
std::optional<Json> load_samples(const Json& activity_id, std::int64_t start_time_seconds, const Args& args,
                                 const HttpCaller& http_caller, const FileWriter& file_writer,
                                 service::Route route = service::Route::password);

}  // namespace kestrix::exporter
