#include "export/lookups.hpp"

#include "service/http/document.hpp"
#include "service/http/endpoints.hpp"
#include "service/http/errors.hpp"
#include "service/http/request.hpp"
#include "util/log.hpp"
#include "util/members.hpp"
#include "util/number_text.hpp"
#include "util/presence.hpp"

namespace kestrix::exporter {

namespace {

const Json EMPTY_RECORD = Json::object();

}  // namespace

std::optional<std::string> extract_device(DeviceCache& device_dict, const Json& details,
                                          std::int64_t start_time_seconds, const Args& args,
                                          const HttpCaller& http_caller, const FileWriter& file_writer) {
    if (!util::present("metadataDTO", details)) {
        log::warning("no metadataDTO");
        return std::nullopt;
    }
    const Json& metadata = details["metadataDTO"];
    if (!util::present("deviceApplicationInstallationId", metadata)) return std::nullopt;
    const Json& installation_id = metadata["deviceApplicationInstallationId"];
    if (const auto cached = device_dict.find(installation_id); cached != device_dict.end())
        return cached->second;
    auto& entry = device_dict[installation_id];  // none until the lookup says otherwise

    const Json& device_metadata =
        util::present("deviceMetaDataDTO", metadata) ? metadata["deviceMetaDataDTO"] : EMPTY_RECORD;
    // No "deviceId" at all still asks; a deviceId of 0, "0" or another empty
    // value means the activity has no device to ask about.
    const bool ask = !device_metadata.is_object() || !device_metadata.contains("deviceId") ||
                     (util::present("deviceId", device_metadata) && device_metadata["deviceId"] != "0");
    if (!ask) return entry;

    const std::string id = util::value_text(installation_id);
    const std::string answer =
        service::fetch_naming(http_caller, service::url_device(id), "the device " + id);
    file_writer(util::in_directory(args.directory, "device_" + id + ".json"), answer, util::Mode::text,
                start_time_seconds);
    if (answer.empty()) {
        log::warning("Device Details {} are empty", id);
        entry = "device-id:" + id;
        return entry;
    }
    const Json info = service::parse_document(answer, service::url_device(id));
    if (util::present("productDisplayName", info)) {
        entry =
            util::value_text(info["productDisplayName"]) + " " + util::required_text(info, "versionString");
    } else {
        log::warning("Device details {} incomplete", id);
    }
    return entry;
}

csv::HrZones load_zones(const std::string& activity_id, std::int64_t start_time_seconds, const Args& args,
                        const HttpCaller& http_caller, const FileWriter& file_writer) {
    csv::HrZones zones{};
    const std::string url = service::url_zones(activity_id);
    const std::string answer =
        service::fetch_naming(http_caller, url, "the heart-rate zones of activity " + activity_id);
    file_writer(util::in_directory(args.directory, "activity_" + activity_id + "_zones.json"), answer,
                util::Mode::text, start_time_seconds);
    const Json list = service::parse_document(answer, url);
    if (util::is_empty_value(list)) {
        log::warning("HR Zones {} are empty", activity_id);
        return zones;
    }
    if (!list.is_array()) throw DocumentError("the zone list from " + url + " is not a list");
    for (const auto& zone : list) {
        if (!util::present("zoneNumber", zone)) continue;
        const Json& number = zone["zoneNumber"];
        // Zones outside 1 to 5 have no column; they are left out.
        if (!number.is_number_integer() || number.get<long long>() < 1 || number.get<long long>() > 5)
            continue;
        zones[static_cast<std::size_t>(number.get<long long>() - 1)] =
            csv::ZoneSlot{util::required(zone, "secsInZone"), util::required(zone, "zoneLowBoundary")};
    }
    return zones;
}

std::optional<std::string> load_gear(const std::string& activity_id, const Args& args,
                                     const HttpCaller& http_caller, const FileWriter& file_writer,
                                     service::Route route) {
    const std::string url = service::url_gear(activity_id, route);
    std::string answer;
    try {
        answer = http_caller(url);
    } catch (const service::HttpError& error) {
        log::info("Unable to get gear for {}, error: {}", activity_id, error.what());
        return std::nullopt;
    }
    const Json list = service::parse_document(answer, url);
    if (util::is_empty_value(list)) return std::nullopt;
    if (!list.is_array()) throw DocumentError("the gear list from " + url + " is not a list");
    if (args.verbosity > 0) {
        file_writer(util::in_directory(args.directory, "activity_" + activity_id + "-gear.json"), answer,
                    util::Mode::text, 0);
    }
    const Json& first = list.front();
    const Json name = util::present("displayName", first) ? first["displayName"] : Json(nullptr);
    const Json model = util::present("customMakeModel", first) ? first["customMakeModel"] : Json(nullptr);
    log::debug("Gear for {} = {}/{}", activity_id, util::value_text(name), util::value_text(model));
    if (!name.is_null()) return util::value_text(name);
    if (!model.is_null()) return util::value_text(model);
    return std::nullopt;
}

std::optional<Json> load_samples(const Json& activity_id, std::int64_t start_time_seconds, const Args& args,
                                 const HttpCaller& http_caller, const FileWriter& file_writer,
                                 service::Route route) {
    const std::string id = util::number_text(activity_id);
    const std::string url = service::url_samples(id, route);
    std::string answer;
    try {
        answer = http_caller(url);
    } catch (const service::HttpError& error) {
        log::info("Unable to get samples for {}", id);
        log::failure(error);
        return std::nullopt;
    }
    file_writer(util::in_directory(args.directory, "activity_" + id + "_samples.json"), answer,
                util::Mode::text, start_time_seconds);
    return service::parse_document(answer, url);
}

}  // namespace kestrix::exporter
