#include "run/item_loop.hpp"

#include <fmt/format.h>

#include <algorithm>
#include <filesystem>

#include "export/activity_item.hpp"
#include "export/data_file.hpp"
#include "run/json_lines.hpp"
#include "run/progress.hpp"
#include "service/access/sign_in_client.hpp"
#include "service/http/errors.hpp"
#include "util/clock.hpp"
#include "util/console.hpp"
#include "util/errors.hpp"
#include "util/interrupt.hpp"
#include "util/log.hpp"
#include "util/members.hpp"
#include "util/number_text.hpp"

namespace kestrix::run {

namespace {

void count(Tally& tally, exporter::ItemOutcome outcome) {
    switch (outcome) {
        case exporter::ItemOutcome::skipped:
            ++tally.skipped;
            break;
        case exporter::ItemOutcome::excluded:
            ++tally.excluded;
            break;
        case exporter::ItemOutcome::present:
            ++tally.present;
            break;
        case exporter::ItemOutcome::written:
            ++tally.written;
            break;
        case exporter::ItemOutcome::already_there:
            ++tally.already_there;
            break;
    }
}

std::string_view outcome_name(exporter::ItemOutcome outcome) {
    switch (outcome) {
        case exporter::ItemOutcome::skipped:
            return outcome::skipped;
        case exporter::ItemOutcome::excluded:
            return outcome::excluded;
        case exporter::ItemOutcome::present:
            return outcome::present;
        case exporter::ItemOutcome::written:
            return outcome::written;
        case exporter::ItemOutcome::already_there:
            break;
    }
    return outcome::already_there;
}

// The files an activity's processing wrote that are still there. An original
// archive unpacked and removed gives way to the files beside it that start
// with its name's stem: its members, named after the activity.
std::vector<std::string> still_there(const std::vector<std::string>& written) {
    namespace fs = std::filesystem;
    std::vector<std::string> files;
    const auto add = [&files](const std::string& path) {
        if (std::find(files.begin(), files.end(), path) == files.end()) files.push_back(path);
    };
    for (const auto& path : written) {
        std::error_code error;
        if (fs::exists(path, error)) {
            add(path);
            continue;
        }
        const fs::path gone(path);
        const std::string stem = gone.stem().string() + ".";
        std::vector<std::string> beside;
        for (fs::directory_iterator entry(gone.parent_path(), error), end; !error && entry != end;
             entry.increment(error)) {
            if (entry->path().filename().string().starts_with(stem)) beside.push_back(entry->path().string());
        }
        std::sort(beside.begin(), beside.end());
        for (const auto& member : beside) add(member);
    }
    return files;
}

// Processes the item with the run's seams wrapped so that the paths written
// are noted in `written`.
exporter::ItemOutcome process_noting_files(const catalogue::ActionItem& item, std::size_t number_of_items,
                                           const exporter::RunContext& c, std::vector<std::string>& written) {
    exporter::Io noting = c.io;
    noting.file_writer = [&](const std::string& name, std::string_view content, util::Mode mode,
                             std::int64_t time) {
        c.io.file_writer(name, content, mode, time);
        written.push_back(name);
    };
    noting.piece_writer = [&](const std::string& name, util::Mode mode, std::int64_t time,
                              const util::PieceProducer& produce) {
        c.io.piece_writer(name, mode, time, produce);
        written.push_back(name);
    };
    const exporter::RunContext context(c.args, noting, c.activity_type_name, c.event_type_name, c.device_dict,
                                       c.csv_filter, c.record, c.ended_by_rate_limit, c.local);
    return exporter::process_activity_item(item, number_of_items, context);
}

// The activity's id text; the failure of an item without one has said so.
std::string id_of(const catalogue::ActionItem& item) {
    const auto id = item.activity.find("activityId");
    return id != item.activity.end() && id->is_number() ? util::number_text(*id) : "(no id)";
}

// Handles one item; gives its failure's account when it failed and the
// failure concerns it alone, passes every other failure on.
// With `json`, the outcome gets its line; a failure only when it ends the
// run or on the `last_try`, as one tried again may yet succeed.
std::optional<FailedActivity> try_item(const catalogue::ActionItem& item, std::size_t number_of_items,
                                       const exporter::RunContext& c, Tally& tally, JsonLines* json,
                                       bool last_try) {
    try {
        std::vector<std::string> written;
        const exporter::ItemOutcome outcome = json == nullptr
                                                  ? exporter::process_activity_item(item, number_of_items, c)
                                                  : process_noting_files(item, number_of_items, c, written);
        count(tally, outcome);
        // A data file made from a local file is counted apart too.
        const bool from_local =
            outcome == exporter::ItemOutcome::written && exporter::local_source(c, id_of(item)) != nullptr;
        if (from_local) ++tally.from_local;
        if (json != nullptr) {
            json->activity(item.activity, from_local ? outcome::from_local_file : outcome_name(outcome),
                           still_there(written));
        }
        return std::nullopt;
    } catch (const std::exception& failure) {
        const bool by_rate_limit = c.ended_by_rate_limit && c.ended_by_rate_limit(failure);
        if (!c.args.keep_going.value_or(false) || ends_the_run(failure, by_rate_limit)) {
            if (json != nullptr)
                json->activity(item.activity, outcome::failed, {}, describe_failure(failure));
            throw;
        }
        c.csv_filter.discard_row();
        FailedActivity failed{id_of(item), describe_failure(failure)};
        // A quiet run (cron) shows each failure once, in the list at its end.
        const std::string record = fmt::format("Activity {} failed: {}", failed.id, failed.reason);
        if (util::is_quiet()) {
            log::to_file_only(log::Level::error, record);
        } else {
            log::error("{}", record);
        }
        if (json != nullptr && last_try) json->activity(item.activity, outcome::failed, {}, failed.reason);
        return failed;
    }
}

}  // namespace

bool ends_the_run(const std::exception& failure, bool by_rate_limit) {
    bool whole_run = dynamic_cast<const Failure*>(&failure) == nullptr || by_rate_limit;
    for_each_cause(failure, [&](const std::exception& cause) {
        const auto* http = dynamic_cast<const service::HttpError*>(&cause);
        if (dynamic_cast<const OsError*>(&cause) != nullptr ||
            dynamic_cast<const service::ConnectionFailure*>(&cause) != nullptr ||
            dynamic_cast<const service::AuthenticationError*>(&cause) != nullptr ||
            (http != nullptr && http->status() == 401)) {
            whole_run = true;
        }
    });
    return whole_run;
}

Tally export_items(const std::vector<catalogue::ActionItem>& actions, const exporter::RunContext& context,
                   bool status_line, JsonLines* json, Reach* reach) {
    if (reach != nullptr) *reach = Reach{actions.size(), 0};
    std::size_t to_fetch = 0;
    for (const auto& item : actions) to_fetch += item.action == catalogue::Action::download ? 1 : 0;
    Progress progress(actions.size(), to_fetch, util::monotonic_seconds());
    Tally tally;
    std::vector<const catalogue::ActionItem*> failed_once;
    const StatusLineEraser eraser;
    for (const auto& item : actions) {
        util::throw_if_interrupted();
        if (status_line) {
            util::show_status_line(progress.text(static_cast<std::size_t>(item.index) + 1,
                                                 util::monotonic_seconds(),
                                                 util::terminal_columns().value_or(80)));
        }
        if (try_item(item, actions.size(), context, tally, json, false)) failed_once.push_back(&item);
        if (reach != nullptr) ++reach->done;
        if (item.action == catalogue::Action::download) progress.fetched(util::monotonic_seconds());
    }
    util::show_status_line("");
    if (failed_once.empty()) return tally;

    util::print_line(fmt::format("Trying the {} failed {} once more.", failed_once.size(),
                                 failed_once.size() == 1 ? "activity" : "activities"));
    for (const auto* item : failed_once) {
        util::throw_if_interrupted();
        if (auto failed = try_item(*item, actions.size(), context, tally, json, true))
            tally.failed.push_back(*failed);
    }
    return tally;
}

}  // namespace kestrix::run
