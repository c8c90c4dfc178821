#include "catalogue/activity_list.hpp"

#include <algorithm>

#include <fmt/format.h>

#include "catalogue/multisport.hpp"
#include "csv/summary_as_details.hpp"
#include "service/http/document.hpp"
#include "service/http/endpoints.hpp"
#include "util/ascii_text.hpp"
#include "util/console.hpp"
#include "util/errors.hpp"
#include "util/files.hpp"
#include "util/json_reader.hpp"
#include "util/log.hpp"
#include "util/number_text.hpp"

namespace kestrix::catalogue {

namespace {

Json kept_of(const Json& object, std::initializer_list<std::string_view> keys) {
    if (!object.is_object()) return object;
    Json kept = Json::object();
    for (const auto key : keys) {
        if (const auto member = object.find(key); member != object.end()) kept[std::string(key)] = *member;
    }
    return kept;
}

// The members that the key route reads in place of the details' (the CSV
// record reads a stand-in for the details made of them).
bool is_summary_source(std::string_view key) {
    return std::any_of(csv::SUMMARY_SOURCES.begin(), csv::SUMMARY_SOURCES.end(),
                       [key](const csv::SummarySource& source) { return source.summary_member == key; });
}

// A member of READ_MEMBERS or KEY_ROUTE_READ_MEMBERS.
bool is_read_member(std::string_view key) {
    return std::find(READ_MEMBERS.begin(), READ_MEMBERS.end(), key) != READ_MEMBERS.end() ||
           std::find(KEY_ROUTE_READ_MEMBERS.begin(), KEY_ROUTE_READ_MEMBERS.end(), key) !=
               KEY_ROUTE_READ_MEMBERS.end();
}

// The count as a whole number, with white space around it allowed.
std::optional<long long> count_number(const std::string& count) {
    return util::parse_whole_number(util::trimmed(count));
}

}  // namespace

long long wanted_total(const std::string& count) {
    if (count == "all") return TOTAL_ACTIVITY_LIMIT;
    const std::optional<long long> value = count_number(count);
    if (!value) throw ValueError("the count '" + count + "' is neither 'all' nor a whole number");
    // Capped on both sides; a negative count lists nothing.
    return std::clamp(*value, -(TOTAL_ACTIVITY_LIMIT + 1), TOTAL_ACTIVITY_LIMIT);
}

bool wants_beyond_limit(const std::string& count) {
    if (count == "all") return true;
    const std::optional<long long> value = count_number(count);
    return value && *value > TOTAL_ACTIVITY_LIMIT;
}

Json kept_members(Json summary, service::Route route) {
    if (!summary.is_object()) return summary;
    Json kept = Json::object();
    for (const auto key : READ_MEMBERS) {
        const auto member = summary.find(key);
        if (member == summary.end()) continue;
        if (key == "activityType") {
            kept["activityType"] = kept_of(*member, {"typeId", "typeKey", "parentTypeId"});
        } else if (key == "eventType") {
            kept["eventType"] = kept_of(*member, {"typeKey"});
        } else {
            kept[std::string(key)] = std::move(*member);
        }
    }
    for (const auto key : KEY_ROUTE_READ_MEMBERS) {
        if (const auto member = summary.find(key); member != summary.end())
            kept[std::string(key)] = std::move(*member);
    }
    if (route != service::Route::key) return kept;
    for (const auto& source : csv::SUMMARY_SOURCES) {
        const std::string key(source.summary_member);
        if (kept.contains(key)) continue;
        if (const auto member = summary.find(key); member != summary.end()) kept[key] = std::move(*member);
    }
    return kept;
}

std::pair<std::vector<Json>, long long> fetch_activity_chunk(const Args& args, long long num_to_download,
                                                             long long total_downloaded,
                                                             const service::HttpCaller& http_caller,
                                                             const util::FileWriter& file_writer) {
    const long long first = total_downloaded + 1;
    const long long last = total_downloaded + num_to_download;
    util::print(fmt::format("Querying list of activities {}..{}...", first, last));
    const std::string url =
        service::url_list(total_downloaded, num_to_download, args.since, args.until, service::route_of(args));
    log::info("Activity list URL {}", url);
    const std::string text =
        service::fetch_naming(http_caller, url, fmt::format("the activity list {}..{}", first, last));
    util::print_line(" Done.");
    file_writer(util::in_directory(args.directory, fmt::format("activities-{}-{}.json", first, last)), text,
                util::Mode::text, 0);

    // Members the program never reads are dropped while parsing, so a page of
    // a thousand summaries never stands in memory whole.
    const service::Route route = service::route_of(args);
    const util::MemberFilter read_only =
        route == service::Route::key
            ? util::MemberFilter([](std::size_t depth, std::string_view key) {
                  return depth != 2 || is_read_member(key) || is_summary_source(key);
              })
            : [](std::size_t depth, std::string_view key) { return depth != 2 || is_read_member(key); };
    std::optional<Json> read = util::read_json(text, read_only);
    // A text that is no JSON goes to parse_document, which raises with the reason.
    Json document = read ? std::move(*read) : service::parse_document(text, url);
    if (!document.is_array()) throw DocumentError("the activity list from " + url + " is not a list");
    std::vector<Json> page;
    page.reserve(document.size());
    for (auto& summary : document) page.push_back(kept_members(std::move(summary), route));
    const auto returned = static_cast<long long>(page.size());
    document = nullptr;  // free the full page before the expansion asks for more
    fetch_multisports(page, http_caller, args, file_writer);
    return {std::move(page), returned};
}

ActivityList list_activities(const Args& args, const service::HttpCaller& http_caller,
                             const util::FileWriter& file_writer) {
    const long long wanted = wanted_total(args.count);
    ActivityList list;
    while (list.listed < wanted) {
        const long long limit = std::min(SINGLE_REQUEST_LIMIT, wanted - list.listed);
        auto [page, returned] = fetch_activity_chunk(args, limit, list.listed, http_caller, file_writer);
        list.activities.insert(list.activities.end(), std::make_move_iterator(page.begin()),
                               std::make_move_iterator(page.end()));
        list.listed += returned;
        if (returned != SINGLE_REQUEST_LIMIT) break;
    }
    return list;
}

std::vector<Json> fetch_activity_list(const Args& args, const service::HttpCaller& http_caller,
                                      const util::FileWriter& file_writer) {
    return list_activities(args, http_caller, file_writer).activities;
}

}  // namespace kestrix::catalogue
