#include "run/json_lines.hpp"

#include <array>
#include <cstdio>

#include "csv/timestamps.hpp"

namespace kestrix::run {

namespace {

constexpr std::array<std::string_view, 8> OUTCOMES = {
    outcome::written, outcome::present, outcome::already_there, outcome::excluded,
    outcome::skipped, outcome::failed,  outcome::would_fetch,   outcome::from_local_file,
};

// A member of the summary as it is, or null when it is absent or of another type.
Json member_or_null(const Json& summary, const char* name, bool (Json::*is_type)() const noexcept) {
    const auto found = summary.find(name);
    return found != summary.end() && ((*found).*is_type)() ? *found : Json(nullptr);
}

// The start as the CSV's startTimeIso shows it, "2020-06-02T07:05:09+02:00";
// null when the summary's local and GMT start times cannot be read.
Json start_or_null(const Json& summary) {
    const Json local = member_or_null(summary, "startTimeLocal", &Json::is_string);
    const Json gmt = member_or_null(summary, "startTimeGMT", &Json::is_string);
    if (local.is_null() || gmt.is_null()) return nullptr;
    try {
        return csv::iso_text(csv::offset_date_time(local.get<std::string>(), gmt.get<std::string>()));
    } catch (const std::exception&) {
        return nullptr;  // the row's failure, if any, is the activity's to report
    }
}

Json text_or_null(const std::optional<std::string>& text) {
    return text ? Json(*text) : Json(nullptr);
}

}  // namespace

Json activity_object(const Json& summary, std::string_view outcome, const std::vector<std::string>& files,
                     const std::optional<std::string>& message) {
    Json object;
    object["kestrix"] = JSON_LINES_VERSION;
    object["type"] = "activity";
    object["id"] = member_or_null(summary, "activityId", &Json::is_number);
    object["name"] = member_or_null(summary, "activityName", &Json::is_string);
    object["start"] = start_or_null(summary);
    object["outcome"] = outcome;
    object["files"] = files;
    object["message"] = text_or_null(message);
    return object;
}

Json summary_object(const Json& counts, const RunEnd& end) {
    Json object;
    object["kestrix"] = JSON_LINES_VERSION;
    object["type"] = "summary";
    object["counts"] = counts;
    object["waits"] = end.waits;
    object["waited_seconds"] = end.waited_seconds;
    object["seconds"] = end.seconds;
    object["folder"] = end.folder;
    object["dry_run"] = end.dry_run;
    object["exit_status"] = end.exit_status;
    object["message"] = text_or_null(end.message);
    return object;
}

JsonLines::JsonLines(Sink sink, std::string folder, bool dry_run, double started)
    : sink_(std::move(sink)),
      folder_(std::move(folder)),
      dry_run_(dry_run),
      started_(started),
      counts_(Json::object()) {
    for (const auto name : OUTCOMES) counts_[std::string(name)] = 0;
}

void JsonLines::activity(const Json& summary, std::string_view outcome, const std::vector<std::string>& files,
                         const std::optional<std::string>& message) {
    if (ended_) return;
    Json& count = counts_[std::string(outcome)];
    count = count.is_number() ? count.get<std::size_t>() + 1 : 1;
    // Invalid UTF-8 from the service is replaced, not thrown over: the line must go out.
    sink_(activity_object(summary, outcome, files, message)
              .dump(-1, ' ', false, Json::error_handler_t::replace));
}

void JsonLines::summary(int exit_status, int waits, double waited_seconds, double now,
                        const std::optional<std::string>& message) {
    if (ended_) return;
    ended_ = true;
    const RunEnd end{exit_status, waits, waited_seconds, now - started_, folder_, dry_run_, message};
    sink_(summary_object(counts_, end).dump(-1, ' ', false, Json::error_handler_t::replace));
}

void write_to_standard_output(std::string_view line) {
    std::fwrite(line.data(), 1, line.size(), stdout);
    std::fputc('\n', stdout);
    std::fflush(stdout);
}

}  // namespace kestrix::run
