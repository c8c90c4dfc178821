/*
 * Turns one activity's summary, details and extracted data into a CSV row. csv_write_record first
 * binds the needed JSON members in a Documents, then runs the offer functions, each of which makes
 * the texts for a group of columns and stores them with set_column, and writes the row last. On
 * the way a null pointer or an empty optional stands for a missing value and leaves the field
 * empty. summary_number and dto_number check the type as they fetch, so the helpers behind them
 * can convert without asking again.
 */
#include "csv/csv_record.hpp"

#include <array>
#include <cmath>
#include <limits>
#include <optional>
#include <string>

#include <fmt/format.h>

#include "csv/coordinates.hpp"
#include "csv/detail_or_summary.hpp"
#include "csv/durations.hpp"
#include "csv/pace.hpp"
#include "csv/timestamps.hpp"
#include "csv/title_case.hpp"
#include "util/errors.hpp"
#include "util/log.hpp"
#include "util/members.hpp"
#include "util/number_text.hpp"
#include "util/presence.hpp"

namespace kestrix::csv {

namespace {

using Text = std::optional<std::string>;
using View = std::optional<std::string_view>;

// Kept as a Json with static lifetime, so that the reference members type_id and parent_type_id of
// Documents can bind to it when a summary has no type.
const Json OTHER_TYPE_ID = 4;

// The path of an activity's web page below the service's base URL.
constexpr std::string_view ACTIVITY_PAGE_PATH = "/modern/activity/";

// The members the record relies on, read before any column is offered so that
// a document without one of them leaves the current row untouched.
struct Documents {
    // The members are references into the caller's two documents, so both must outlive this struct
    // and stay unchanged while it is in use.
    const Json& summary;
    const Json& details;
    const Json& activity_id;
    const Json& activity_type;  // null or empty when the summary has no type
    const Json& event_type;
    const Json& type_id;
    const Json& parent_type_id;
    const Json& dto;
    const Json& access_control;
    const Json& metadata;
    const Json& time_zone_unit;
    bool elevation_corrected;
};

// activity_id is read first because the sources built from it let later failures name the
// activity. An activityType that is null or empty is accepted and gives 4 for both type ids; once
// it holds something, typeId and parentTypeId are required too. The braced list is evaluated from
// top to bottom, so the first member that fails decides the message.
Documents read_documents(const Json& summary, const Json& details) {
    const Json& activity_id = util::required_number(summary, "activityId", {"summary"});
    const util::Source in_summary{"summary", &activity_id};
    const util::Source in_type{"activityType", &activity_id};
    const util::Source in_details{"details", &activity_id};
    const Json& activity_type = util::required(summary, "activityType", in_summary);
    const bool typed = util::present("activityType", summary);
    return Documents{
        summary,
        details,
        activity_id,
        activity_type,
        util::required(summary, "eventType", in_summary),
        typed ? util::required(activity_type, "typeId", in_type) : OTHER_TYPE_ID,
        typed ? util::required(activity_type, "parentTypeId", in_type) : OTHER_TYPE_ID,
        util::required(details, "summaryDTO", in_details),
        util::required(details, "accessControlRuleDTO", in_details),
        util::required(details, "metadataDTO", in_details),
        util::required(details, "timeZoneUnitDTO", in_details),
        // A summary without elevationCorrected counts as not corrected, as a
        // null one does, rather than ending the run over a truth value.
        util::present("elevationCorrected", summary),
    };
}

// The value under key when `present` holds for it, else nullptr.
const Json* present_value(const Json& record, std::string_view key) {
    // The pointer leads into record itself, so no value is copied and it must not be used after
    // the document is gone.
    return util::present(key, record) ? &*record.find(key) : nullptr;
}

// The same for a value that must be a number, so that a text in its place
// ends the run with a failure naming the member.
const Json* present_number(const Json& record, std::string_view key, const util::Source& source) {
    const Json* value = present_value(record, key);
    return value ? &util::number_value(*value, key, source) : nullptr;
}

// Summary and details share some member names with separate values: averageSpeed, maxHR and
// averageHR are read from both, for different columns. Choosing between this function and
// dto_number therefore decides what a column shows, and which document a failure message names.
const Json* summary_number(const Documents& in, std::string_view key) {
    return present_number(in.summary, key, {"summary", &in.activity_id});
}

const Json* dto_number(const Documents& in, std::string_view key) {
    return present_number(in.dto, key, {"summaryDTO", &in.activity_id});
}

// A whole-number id as the table keys it; 17.0 finds 17 as well.
std::optional<std::int64_t> whole_number(const Json& id) {
    // Unsigned values are tested first because is_number_integer is true for them as well. Without
    // this branch an id of 9223372036854775808, one above the signed maximum, would turn negative
    // in the conversion instead of giving no id.
    if (id.is_number_unsigned()) {
        const auto value = id.get<std::uint64_t>();
        if (value > static_cast<std::uint64_t>(std::numeric_limits<std::int64_t>::max())) return std::nullopt;
        return static_cast<std::int64_t>(value);
    }
    if (id.is_number_integer()) return id.get<std::int64_t>();
    if (id.is_number_float()) {
        const double value = id.get<double>();
        // 17.5 fails the first test, and so does NaN, which is unequal to itself. Infinity passes
        // it but fails the bound. Whole doubles up to 1e15 are exact, so the cast below neither
        // overflows nor changes the id.
        if (std::trunc(value) != value || std::fabs(value) > 1e15) return std::nullopt;
        return static_cast<std::int64_t>(value);
    }
    return std::nullopt;
}

// Gives nothing both for an id that is not a whole number and for one the table lacks; the caller
// treats the two alike.
View parent_type_key(const Json& parent_type_id) {
    const auto id = whole_number(parent_type_id);
    if (!id) return std::nullopt;
    const auto found = PARENT_TYPE_ID.find(*id);
    if (found == PARENT_TYPE_ID.end()) return std::nullopt;
    return found->second;
}

Text number(const Json* value) {
    if (value == nullptr) return std::nullopt;
    return util::number_text(*value);
}

// Rounds the value first and then writes it as an ordinary number, unlike fixed_point, which hands
// the number of decimals to the text conversion itself.
Text rounded(const Json* value, int decimals) {
    if (value == nullptr) return std::nullopt;
    return util::number_text(util::rounded_to_decimals(*value, decimals));
}

Text fixed_point(const Json* value, int decimals) {
    if (value == nullptr) return std::nullopt;
    return util::fixed_point_text(*value, decimals);
}

// The seconds become a whole number before they are split, so a duration of 59.7 is shown as that
// of 60 seconds.
Text hhmmss(const Json* value) {
    if (value == nullptr) return std::nullopt;
    return hhmmss_from_seconds(util::nearest_integer(*value));
}

// Members the service sends as texts go out as they are; anything else shows
// as its value text rather than ending the run.
void offer_unchanged(CsvFilter& csv_filter, std::string_view name, const Json* value) {
    if (value == nullptr)
        csv_filter.set_column(name, std::nullopt);
    else if (value->is_string())
        csv_filter.set_column(name, value->get_ref<const std::string&>());
    else
        csv_filter.set_column(name, util::value_text(*value));
}

void offer_optional(CsvFilter& csv_filter, std::string_view name, const std::optional<std::string>& value) {
    csv_filter.set_column(name, value && !value->empty() ? View(*value) : std::nullopt);
}

void offer_times(CsvFilter& csv_filter, const Documents& in, const ExtractRecord& extract,
                 std::string_view start_iso) {
    csv_filter.set_column("startTimeIso", start_iso);
    csv_filter.set_column("startTime1123", almost_rfc_1123_text(extract.start_time_with_offset));
    const Json* begin = summary_number(in, "beginTimestamp");
    csv_filter.set_column("startTimeMillis", number(begin));
    offer_unchanged(csv_filter, "startTimeRaw", present_value(in.dto, "startTimeLocal"));
    csv_filter.set_column("endTimeIso", iso_text(extract.end_time_with_offset));
    csv_filter.set_column("endTime1123", almost_rfc_1123_text(extract.end_time_with_offset));
    Text end_millis;
    if (begin != nullptr) {
        // An integer start stays in integer arithmetic and is exact: 1700000000000 with 90 elapsed
        // seconds gives 1700000090000. A floating-point start is summed as a double, which keeps
        // its fraction of a millisecond. Without a start there is no end either, though the ISO
        // end time above is still offered.
        end_millis = begin->is_number_float()
                         ? util::number_text(begin->get<double>() +
                                             1000.0 * static_cast<double>(extract.elapsed_seconds))
                         : util::number_text(begin->get<std::int64_t>() + 1000 * extract.elapsed_seconds);
    }
    csv_filter.set_column("endTimeMillis", end_millis);
}

// Three durations from three places: the summary, the extract and the details' summaryDTO. Each is
// offered twice, as seconds rounded to three decimals and as a clock text.
void offer_durations(CsvFilter& csv_filter, const Documents& in, const ExtractRecord& extract) {
    const Json* duration = summary_number(in, "duration");
    csv_filter.set_column("durationRaw", rounded(duration, 3));
    csv_filter.set_column("duration", hhmmss(duration));
    const Json* elapsed =
        util::is_empty_value(extract.elapsed_duration) ? nullptr : &extract.elapsed_duration;
    csv_filter.set_column("elapsedDurationRaw", rounded(elapsed, 3));
    csv_filter.set_column("elapsedDuration", hhmmss(elapsed));
    const Json* moving = dto_number(in, "movingDuration");
    csv_filter.set_column("movingDurationRaw", rounded(moving, 3));
    csv_filter.set_column("movingDuration", hhmmss(moving));
    Text distance;
    // Metres become kilometres with five decimals, a step of one centimetre: 5023.4 gives
    // "5.02340".
    if (const Json* metres = summary_number(in, "distance"))
        distance = util::fixed_point_text(metres->get<double>() / 1000.0, 5);
    csv_filter.set_column("distanceRaw", distance);
}

struct SpeedColumns {
    std::string_view kmh;    // empty: the column has no km/h text
    std::string_view raw;    // pace or speed, trunc6
    std::string_view shown;  // "MM:SS" pace or one-decimal speed
};

// One speed in metres per second feeds up to three columns, and a missing speed leaves them all
// empty. The two type ids go along because they decide whether the activity shows a pace or a
// speed. trunc6 raises std::out_of_range for a result that is not finite, which ends the record
// before its row is written.
void offer_speed(CsvFilter& csv_filter, const Documents& in, const SpeedColumns& names, const Json* speed) {
    const std::optional<double> mps = speed ? std::optional(speed->get<double>()) : std::nullopt;
    if (!names.kmh.empty()) csv_filter.set_column(names.kmh, mps ? Text(kmh_from_mps(*mps)) : std::nullopt);
    csv_filter.set_column(
        names.raw, mps ? Text(trunc6(pace_or_speed_raw(in.type_id, in.parent_type_id, *mps))) : std::nullopt);
    csv_filter.set_column(
        names.shown, mps ? Text(pace_or_speed_formatted(in.type_id, in.parent_type_id, *mps)) : std::nullopt);
}

void offer_speeds(CsvFilter& csv_filter, const Documents& in) {
    // The km/h column of the average speed reads the details, its pace
    // columns the summary.
    const Json* average = dto_number(in, "averageSpeed");
    csv_filter.set_column("averageSpeedRaw",
                          average ? Text(kmh_from_mps(average->get<double>())) : std::nullopt);
    // The km/h name is empty here since averageSpeedRaw has just been offered from the other
    // document's value.
    offer_speed(csv_filter, in, {"", "averageSpeedPaceRaw", "averageSpeedPace"},
                summary_number(in, "averageSpeed"));
    offer_speed(csv_filter, in,
                {"averageMovingSpeedRaw", "averageMovingSpeedPaceRaw", "averageMovingSpeedPace"},
                dto_number(in, "averageMovingSpeed"));
    offer_speed(csv_filter, in, {"maxSpeedRaw", "maxSpeedPaceRaw", "maxSpeedPace"},
                dto_number(in, "maxSpeed"));
}

struct ElevationColumns {
    std::string_view key;  // the member of summaryDTO and the plain column
    std::string_view uncorrected;
    std::string_view corrected;
};

// In each row key serves twice, as the member to read and as a column name, so it must match the
// service's spelling and the template's key at once.
constexpr std::array<ElevationColumns, 4> ELEVATIONS = {{
    {"elevationLoss", "elevationLossUncorr", "elevationLossCorr"},
    {"elevationGain", "elevationGainUncorr", "elevationGainCorr"},
    {"minElevation", "minElevationUncorr", "minElevationCorr"},
    {"maxElevation", "maxElevationUncorr", "maxElevationCorr"},
}};

void offer_elevations(CsvFilter& csv_filter, const Documents& in) {
    for (const ElevationColumns& names : ELEVATIONS) {
        const Text text = rounded(dto_number(in, names.key), 2);
        // A view of text, which must live until the three calls are done; set_column copies the
        // characters into the row.
        const View shown = text;
        csv_filter.set_column(names.key, shown);
        // The plain column is filled either way, and just one of the other two: with corrected
        // elevations a gain of 123.456 puts "123.46" under elevationGain and elevationGainCorr and
        // leaves elevationGainUncorr empty.
        csv_filter.set_column(names.uncorrected, in.elevation_corrected ? std::nullopt : shown);
        csv_filter.set_column(names.corrected, in.elevation_corrected ? shown : std::nullopt);
    }
    csv_filter.set_column("elevationCorrected", in.elevation_corrected ? "true" : "false");
}

// For heart rates the Raw column takes the details' number as it is, while the plain column takes
// the summary's number without decimals, so the two can differ by more than rounding. Both calorie
// columns come from the same value.
void offer_heart_and_effort(CsvFilter& csv_filter, const Documents& in) {
    csv_filter.set_column("maxHRRaw", number(dto_number(in, "maxHR")));
    csv_filter.set_column("maxHR", fixed_point(summary_number(in, "maxHR"), 0));
    csv_filter.set_column("averageHRRaw", number(dto_number(in, "averageHR")));
    csv_filter.set_column("averageHR", fixed_point(summary_number(in, "averageHR"), 0));
    const Json* calories = dto_number(in, "calories");
    csv_filter.set_column("caloriesRaw", number(calories));
    csv_filter.set_column("calories", fixed_point(calories, 0));
    csv_filter.set_column("vo2max", number(summary_number(in, "vO2MaxValue")));
    csv_filter.set_column("aerobicEffect", rounded(dto_number(in, "trainingEffect"), 2));
    csv_filter.set_column("anaerobicEffect", rounded(dto_number(in, "anaerobicTrainingEffect"), 2));
}

struct ZoneColumns {
    std::string_view low;
    std::string_view seconds;
};

// The position in this table is the index into HrZones, so the order of the rows decides which
// zone a column shows.
constexpr std::array<ZoneColumns, 5> ZONES = {{
    {"hrZone1Low", "hrZone1Seconds"},
    {"hrZone2Low", "hrZone2Seconds"},
    {"hrZone3Low", "hrZone3Seconds"},
    {"hrZone4Low", "hrZone4Seconds"},
    {"hrZone5Low", "hrZone5Seconds"},
}};

// A zone's value when non-empty, which must then be a number.
const Json* zone_number(const Json& value, std::string_view key, const Json& activity_id) {
    // The emptiness test comes before the type check, so that a zone with a null boundary or time
    // leaves its field empty instead of ending the run.
    return util::is_empty_value(value) ? nullptr
                                       : &util::number_value(value, key, {"heart-rate zones", &activity_id});
}

void offer_zones(CsvFilter& csv_filter, const HrZones& zones, const Json& activity_id) {
    // Keeps the index below valid for both arrays: a change in the number of zones on one side
    // alone does not compile.
    static_assert(std::tuple_size_v<HrZones> == ZONES.size());
    for (std::size_t i = 0; i < ZONES.size(); ++i) {
        // A zone can be missing altogether, which empties both its columns, or lack one of its two
        // values, which empties that column alone.
        const std::optional<ZoneSlot>& slot = zones[i];
        csv_filter.set_column(
            ZONES[i].low,
            slot ? number(zone_number(slot->zoneLowBoundary, "zoneLowBoundary", activity_id)) : std::nullopt);
        csv_filter.set_column(
            ZONES[i].seconds,
            slot ? fixed_point(zone_number(slot->secsInZone, "secsInZone", activity_id), 0) : std::nullopt);
    }
}

// Running cadence, stride length and temperatures are read from the details, steps, strokes and
// biking cadence from the summary. Average running cadence and stride length are rounded to two
// decimals; the other values keep their own precision.
void offer_cadence_and_temperature(CsvFilter& csv_filter, const Documents& in) {
    csv_filter.set_column("averageRunCadence", rounded(dto_number(in, "averageRunCadence"), 2));
    csv_filter.set_column("maxRunCadence", number(dto_number(in, "maxRunCadence")));
    csv_filter.set_column("strideLength", rounded(dto_number(in, "strideLength"), 2));
    csv_filter.set_column("steps", number(summary_number(in, "steps")));
    csv_filter.set_column("averageCadence", number(summary_number(in, "averageBikingCadenceInRevPerMinute")));
    csv_filter.set_column("maxCadence", number(summary_number(in, "maxBikingCadenceInRevPerMinute")));
    csv_filter.set_column("strokes", number(summary_number(in, "strokes")));
    csv_filter.set_column("averageTemperature", number(dto_number(in, "averageTemperature")));
    csv_filter.set_column("minTemperature", number(dto_number(in, "minTemperature")));
    csv_filter.set_column("maxTemperature", number(dto_number(in, "maxTemperature")));
}

// The title case of a present type key; a key that is no text shows nothing.
Text title_case_of(const Json* type_key) {
    // The type test is needed before get_ref, which throws when the value is not a string.
    if (type_key == nullptr || !type_key->is_string()) return std::nullopt;
    return title_case(type_key->get_ref<const std::string&>());
}

// The type key of a present type object when it is a text ("" included).
const std::string* type_key_text(const Documents& in, std::string_view type_member, const Json& type) {
    // The object test guards find and the comparison with end. Unlike present_value, this lets an
    // empty key through, so "" still reaches the name lookup.
    if (!util::present(type_member, in.summary) || !type.is_object()) return nullptr;
    const auto found = type.find("typeKey");
    if (found == type.end() || !found->is_string()) return nullptr;
    return &found->get_ref<const std::string&>();
}

Text activity_type_name_of(const Properties& activity_type_name, std::string_view type_key) {
    // The prefix is part of the key looked up in the names file's properties: "running" is
    // searched as "activity_type_running". Event types are looked up by their bare key in their
    // own properties.
    std::string key = "activity_type_";
    key += type_key;
    return value_if_found_else_key(activity_type_name, key);
}

void offer_types(CsvFilter& csv_filter, const Documents& in, View parent_key,
                 const Properties& activity_type_name, const Properties& event_type_name) {
    csv_filter.set_column("activityTypeKey", title_case_of(present_value(in.activity_type, "typeKey")));
    const std::string* type_key = type_key_text(in, "activityType", in.activity_type);
    csv_filter.set_column("activityType",
                          type_key ? activity_type_name_of(activity_type_name, *type_key) : std::nullopt);
    // The parent's name comes from the same properties as the activity's own, under the key that
    // the parent id led to. An unknown parent id leaves this column empty.
    csv_filter.set_column("activityParent",
                          parent_key ? activity_type_name_of(activity_type_name, *parent_key) : std::nullopt);
    csv_filter.set_column("eventTypeKey", title_case_of(present_value(in.event_type, "typeKey")));
    const std::string* event_key = type_key_text(in, "eventType", in.event_type);
    csv_filter.set_column(
        "eventType", event_key ? Text(value_if_found_else_key(event_type_name, *event_key)) : std::nullopt);
}

// start_iso must have at least six characters, because the offset is cut from its end:
// "2024-05-01T08:30:00+02:00" gives "+02:00". On a shorter text the subtraction would wrap around
// and substr would throw.
void offer_details_texts(CsvFilter& csv_filter, const Documents& in, std::string_view start_iso) {
    offer_unchanged(csv_filter, "privacy", present_value(in.access_control, "typeKey"));
    const Json* file_format = present_value(in.metadata, "fileFormat");
    // formatKey sits one level deeper, so the outer object is tested first; a missing fileFormat
    // passes a null pointer on and the field stays empty.
    offer_unchanged(csv_filter, "fileFormat",
                    file_format ? present_value(*file_format, "formatKey") : nullptr);
    offer_unchanged(csv_filter, "tz", present_value(in.time_zone_unit, "timeZone"));
    // The ISO text always ends with the offset, "+02:00" or "-05:00".
    csv_filter.set_column("tzOffset", start_iso.substr(start_iso.size() - 6));
    offer_unchanged(csv_filter, "locationName", present_value(in.details, "locationName"));
}

struct CoordinateColumns {
    std::string_view key;  // the member, also the column of the trunc6 text
    std::string_view raw;
};

// As with the elevations, key names both the member and a column, here the one with six decimals.
constexpr std::array<CoordinateColumns, 4> COORDINATES = {{
    {"startLatitude", "startLatitudeRaw"},
    {"startLongitude", "startLongitudeRaw"},
    {"endLatitude", "endLatitudeRaw"},
    {"endLongitude", "endLongitudeRaw"},
}};

void offer_coordinates(CsvFilter& csv_filter, const Documents& in) {
    for (const CoordinateColumns& names : COORDINATES) {
        // The details' value is the more precise one; 0.0 there counts as none.
        const std::optional<Json> value =
            from_activities_or_detail(names.key, in.summary, in.details, "summaryDTO");
        // Called for its check alone: the conversions below then work on a number, and a text in
        // its place fails with the member and the activity named.
        if (value) util::number_value(*value, names.key, {"details or summary", &in.activity_id});
        // The Raw column gets the number's own text, while the plain one gets six decimals rounded
        // toward negative infinity: 47.1234567 becomes "47.123456" and -122.1234567 becomes
        // "-122.123457".
        csv_filter.set_column(names.raw, value ? Text(util::number_text(*value)) : std::nullopt);
        csv_filter.set_column(names.key, value ? Text(trunc6(value->get<double>())) : std::nullopt);
    }
}

}  // namespace

// Fills the filter's current row and writes it, so the row should be empty on entry. A failure
// while columns are being offered leaves it half filled, and the caller has to use
// CsvFilter::discard_row before the next activity. The order of the calls matters just for columns
// that share a header text: there the later value that is not empty wins.
void csv_write_record(CsvFilter& csv_filter, const ExtractRecord& extract, const Json& activity_summary,
                      const Json& activity_details, const Properties& activity_type_name,
                      const Properties& event_type_name, std::string_view garmin_base_url) {
    const Documents in = read_documents(activity_summary, activity_details);
    const View parent_key = parent_type_key(in.parent_type_id);
    // An unknown parent is no failure: it is logged, activityParent stays empty and the row is
    // still written.
    if (!parent_key) {
        log::warning("Unknown parentType {} in {}, please tell script author",
                     util::value_text(in.parent_type_id), util::value_text(in.activity_id));
    }

    const std::string id_text = util::number_text(in.activity_id);
    csv_filter.set_column("id", id_text);
    // The path brings its own leading slash and the base is joined as it stands, so id 123 gives
    // the base followed by "/modern/activity/123".
    std::string url(garmin_base_url);
    url.append(ACTIVITY_PAGE_PATH).append(id_text);
    csv_filter.set_column("url", url);
    offer_unchanged(csv_filter, "activityName", present_value(activity_summary, "activityName"));
    offer_unchanged(csv_filter, "description", present_value(activity_summary, "description"));
    // Held here as a string because offer_times and offer_details_texts both take views of it.
    const std::string start_iso = iso_text(extract.start_time_with_offset);
    offer_times(csv_filter, in, extract, start_iso);
    offer_durations(csv_filter, in, extract);
    offer_speeds(csv_filter, in);
    offer_elevations(csv_filter, in);
    offer_heart_and_effort(csv_filter, in);
    offer_zones(csv_filter, extract.hrZones, in.activity_id);
    offer_cadence_and_temperature(csv_filter, in);
    offer_optional(csv_filter, "device", extract.device);
    offer_optional(csv_filter, "gear", extract.gear);
    offer_types(csv_filter, in, parent_key, activity_type_name, event_type_name);
    offer_details_texts(csv_filter, in, start_iso);
    offer_coordinates(csv_filter, in);
    const util::Source in_samples{"samples", &in.activity_id};
    // Without samples, or without a metricsCount in them, the pointer is null and sampleCount
    // stays empty.
    const Json* sample_count =
        extract.samples ? present_number(*extract.samples, "metricsCount", in_samples) : nullptr;
    csv_filter.set_column("sampleCount", number(sample_count));
    // Comes last because it sends the row to the file at once and then clears it; a column set
    // after this would land in the next activity's row.
    csv_filter.write_row();
}

}  // namespace kestrix::csv
