#include "export/activity_item.hpp"

#include <fmt/format.h>

#include "catalogue/details.hpp"
#include "csv/csv_record.hpp"
#include "csv/durations.hpp"
#include "csv/extract.hpp"
#include "csv/summary_as_details.hpp"
#include "csv/timestamps.hpp"
#include "export/data_file.hpp"
#include "export/summary_zones.hpp"
#include "service/http/endpoints.hpp"
#include "store/paths.hpp"
#include "util/console.hpp"
#include "util/errors.hpp"
#include "util/files.hpp"
#include "util/log.hpp"
#include "util/members.hpp"
#include "util/number_text.hpp"
#include "util/presence.hpp"

namespace kestrix::exporter {

namespace {

// The index counts from zero, so index 0 of 12 items shows as "(1/12)" before the id.
std::string counter(const catalogue::ActionItem& item, std::size_t number_of_items, const std::string& id) {
    return fmt::format("({}/{}) [{}]", item.index + 1, number_of_items, id);
}

// "<km> km" with three decimals, but only for a distance the service wrote as
// a floating-point number; anything else shows as "0.000 km".
std::string distance_text(const Json& summary) {
    const Json& distance = util::exists(summary, "distance");
    // The JSON number kind decides: 5000.0 gives "5.000 km", but an integer 5000 gives "0.000 km".
    if (!distance.is_number_float()) return "0.000 km";
    return util::fixed_point_text(distance.get<double>() / 1000.0, 3) + " km";
}

// The elapsed time from the details when they have a non-empty one, else the
// summary's duration, which must then be a number.
Json elapsed_duration_of(const Json& summary, const Json& details, const Json& activity_id) {
    const Json& dto = util::exists(details, "summaryDTO");
    if (util::present("elapsedDuration", dto)) {
        return util::number_value(dto["elapsedDuration"], "elapsedDuration", {"summaryDTO", &activity_id});
    }
    // Reached only when the details have no usable elapsedDuration; a duration that is not a
    // number then raises DocumentError, so the caller can round the result without a further
    // check.
    const Json& duration = util::required(summary, "duration");
    if (!duration.is_number()) throw DocumentError("the activity has no elapsed time or duration");
    return duration;
}

}  // namespace

bool details_for_every_activity(const Args& args, service::Route route) {
    return route != service::Route::key || args.with_details || args.format == "json";
}

bool needs_details(const Json& summary, const Args& args, service::Route route) {
    if (details_for_every_activity(args, route)) return true;
    if (util::present("parentId", summary)) return true;  // a multisport part, as the expansion marks it
    const Json& type = util::exists(summary, "activityType");
    return type.is_object() && util::exists(type, "typeKey") == "multi_sport";
}

ItemOutcome process_activity_item(const catalogue::ActionItem& item, std::size_t number_of_items,
                                  const RunContext& run) {
    const Args& args = run.args;
    const Io& io = run.io;
    const service::Route route = run.route();
    const Json& summary = item.activity;
    const Json& activity_id = util::required_number(summary, "activityId", {"summary"});
    const std::string id = util::number_text(activity_id);
    if (item.action == catalogue::Action::skip) {
        util::print_line("Skipping   : Garmin Connect activity " + counter(item, number_of_items, id));
        return ItemOutcome::skipped;
    }
    if (item.action == catalogue::Action::exclude) {
        util::print_line("Excluding  : Garmin Connect activity " + counter(item, number_of_items, id));
        return ItemOutcome::excluded;
    }
    if (item.action == catalogue::Action::present) {
        util::print_line("Present    : Garmin Connect activity " + counter(item, number_of_items, id));
        log::debug("Activity {} was exported before; passing it over", id);
        return ItemOutcome::present;
    }
    const Json& name = util::required(summary, "activityName");
    if (local_source(run, id) != nullptr) {
        util::print_line("Reading    : Garmin Connect activity " + counter(item, number_of_items, id) + " " +
                         util::value_text(name) + " from the local file");
    } else {
        util::print_line("Downloading: Garmin Connect activity " + counter(item, number_of_items, id) + " " +
                         util::value_text(name));
    }

    // On the key route the row is made from the list's summary unless the
    // run cannot do without the details: one request per activity is that
    // route's limit.
    const bool from_summary = !needs_details(summary, args, route);
    catalogue::Details details = from_summary ? catalogue::Details{"", csv::details_from_summary(summary)}
                                              : catalogue::fetch_details(activity_id, io.http_caller, route);

    const std::string start_time_local = util::required_text(summary, "startTimeLocal");
    const csv::TimeWithOffset start =
        csv::offset_date_time(start_time_local, util::required_text(summary, "startTimeGMT"));
    const Json elapsed = elapsed_duration_of(summary, details.document, activity_id);
    const std::int64_t elapsed_seconds = util::nearest_integer(elapsed);
    csv::ExtractRecord extract{
        .start_time_with_offset = start,
        .elapsed_duration = elapsed,
        .elapsed_seconds = elapsed_seconds,
        .end_time_with_offset = csv::add_seconds(start, elapsed_seconds),
        .device = std::nullopt,
        .samples = std::nullopt,
        .gear = std::nullopt,
        .hrZones = csv::HR_ZONES_EMPTY,
    };

    // The three pieces of the progress line are worked out before any of them
    // is printed, so they can go out in one write.
    util::print_line("\t" + csv::iso_text(extract.start_time_with_offset) + ", " +
                     csv::hhmmss_from_seconds(extract.elapsed_seconds) + ", " + distance_text(summary));

    const std::string desc_suffix =
        args.desc ? "_" + store::sanitize_filename(name.is_string() ? name.get_ref<const std::string&>() : "",
                                                   *args.desc)
                  : "";
    const std::int64_t file_time =
        args.originaltime ? csv::epoch_seconds_from_summary(summary).value_or(0) : 0;

    const bool key_route = route == service::Route::key;
    if (!key_route) {
        extract.device = extract_device(run.device_dict, details.document, file_time, args, io.http_caller,
                                        io.file_writer);
    }
    if (run.csv_filter.is_column_active("sampleCount")) {
        extract.samples = load_samples(activity_id, file_time, args, io.http_caller, io.file_writer, route);
    }
    // The Personal API serves no gear: asking would cost a paced request and
    // an ERROR line for every activity.
    if (!key_route && run.csv_filter.is_column_active("gear"))
        extract.gear = load_gear(id, args, io.http_caller, io.file_writer, route);
    if (run.csv_filter.is_column_active("hrZone1Low") || run.csv_filter.is_column_active("hrZone1Seconds")) {
        extract.hrZones = key_route ? zones_from_summary(summary)
                                    : load_zones(id, file_time, args, io.http_caller, io.file_writer);
    }

    std::optional<std::string> format_held;
    const bool written = export_data_file(run, {id, details.text, summary, file_time, desc_suffix,
                                                start_time_local, from_summary ? &format_held : nullptr});
    if (written) {
        // The stand-in also takes the file format from the original just downloaded.
        if (format_held) details.document = csv::details_from_summary(summary, format_held);
        csv::csv_write_record(run.csv_filter, extract, summary, details.document, run.activity_type_name,
                              run.event_type_name, service::garmin_base_url());
        run.record.commit(id);
    }
    return written ? ItemOutcome::written : ItemOutcome::already_there;
}

}  // namespace kestrix::exporter
