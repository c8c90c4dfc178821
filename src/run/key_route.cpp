#include "run/key_route.hpp"

#include <array>

#include "csv/csv_filter.hpp"
#include "csv/summary_as_details.hpp"
#include "util/errors.hpp"

namespace kestrix::run {

namespace {

// The device, the gear and the zone boundaries: the Personal API serves none of them.
constexpr std::array<std::string_view, 7> UNFILLABLE_COLUMNS = {
    "device", "gear", "hrZone1Low", "hrZone2Low", "hrZone3Low", "hrZone4Low", "hrZone5Low"};

}  // namespace

std::optional<cli::ParseExit> mixed_ways_refusal(const Args& args, std::string_view prog) {
    if (!args.username && !args.password && !args.ticket) return std::nullopt;
    return cli::usage_error(prog,
                            "an API key and --username/--password/--ticket are two ways in; choose one way");
}

Args with_key_route_defaults(Args args) {
    if (!args.pace) args.pace = 1.0;
    if (!args.only_new) args.only_new = true;
    args.key_route = true;
    if (!args.keep_going) args.keep_going = true;
    return args;
}

std::optional<std::string> unfillable_columns_note(const std::string& template_path, bool details_fetched) {
    std::string names;
    std::string details_only;
    try {
        csv::CsvOutput no_file(-1, "");
        const csv::CsvFilter filter(no_file, template_path, csv::TemplateWarnings::unlogged);
        for (const auto column : UNFILLABLE_COLUMNS) {
            if (filter.is_column_active(column)) names += (names.empty() ? "" : ", ") + std::string(column);
        }
        for (const auto column : csv::DETAILS_ONLY_COLUMNS) {
            if (details_fetched || !filter.is_column_active(column)) continue;
            details_only += (details_only.empty() ? "" : ", ") + std::string(column);
        }
    } catch (const Failure&) {
        return std::nullopt;
    }
    std::string note;
    if (!names.empty()) note = "With the API key these columns stay empty: " + names;
    if (!details_only.empty()) {
        note += (note.empty() ? "" : "\n") + std::string("Only the activity details fill these columns: ") +
                details_only + "; --with-details fills them at a second request per activity";
    }
    if (note.empty()) return std::nullopt;
    return note;
}

}  // namespace kestrix::run
