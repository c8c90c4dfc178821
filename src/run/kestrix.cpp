#include "run/kestrix.hpp"

#include <csignal>
#include <cstdio>
#include <filesystem>
#include <iterator>
#include <optional>
#include <unordered_set>
#include <variant>

#include <fmt/format.h>
#include <gnu/libc-version.h>
#include <unistd.h>

#include "catalogue/actions.hpp"
#include "catalogue/activity_list.hpp"
#include "catalogue/key_list.hpp"
#include "catalogue/overview.hpp"
#include "catalogue/unlisted.hpp"
#include "cli/cli.hpp"
#include "cli/version.hpp"
#include "csv/column_list.hpp"
#include "csv/properties.hpp"
#include "csv/type_name_fallback.hpp"
#include "export/activity_item.hpp"
#include "run/dry_run.hpp"
#include "run/early_checks.hpp"
#include "run/external.hpp"
#include "run/item_loop.hpp"
#include "run/json_lines.hpp"
#include "run/key_route.hpp"
#include "run/local_files.hpp"
#include "run/logging.hpp"
#include "run/run_report.hpp"
#include "service/access/access.hpp"
#include "service/access/key_way_in.hpp"
#include "service/access/sign_in.hpp"
#include "service/access/way_in.hpp"
#include "service/http/endpoints.hpp"
#include "service/http/errors.hpp"
#include "service/http/request.hpp"
#include "service/http/settings.hpp"
#include "service/pacing/data_pacer.hpp"
#include "store/export_files.hpp"
#include "store/filtering.hpp"
#include "store/folder_lock.hpp"
#include "store/only_new.hpp"
#include "store/present_files.hpp"
#include "store/run_record.hpp"
#include "util/clock.hpp"
#include "util/console.hpp"
#include "util/environment.hpp"
#include "util/errors.hpp"
#include "util/files.hpp"
#include "util/interrupt.hpp"
#include "util/leftovers.hpp"
#include "util/log.hpp"

namespace kestrix::run {

namespace {

// Follows the failure that ends a run when the service kept refusing for
// longer than the waits allowed.
constexpr std::string_view RATE_LIMIT_ADVICE =
    "The service is rate-limiting this program and the waits allowed (--max-wait) are spent. Run the same "
    "command with --only-new later to resume where it stopped.";

// Follows the end of input at a prompt: a run away from a terminal (cron,
// say) needs a way in that asks nothing.
constexpr std::string_view NO_WAY_IN_ADVICE =
    "Nothing to sign in with: standard input is closed or empty, so no user name, password, code or key "
    "can be asked for. Without a terminal, sign in once on a terminal with --remember (later runs use the "
    "saved sign-in or key), set KESTRIX_API_KEY, or give --username and --password.";

// What the driver holds for the whole run once the command line is read and
// the folder is locked; the steps below take it instead of its pieces.
struct Driver {
    service::Access& access;
    const Args& args;
    const service::StateFolder& state;
    const exporter::Io& io;
    const std::vector<std::string>& exclusions;
    const std::string& csv_path;
    store::FolderLock* folder_lock;  // none on a dry run
    Reach& reach;
    // Standard output is a terminal and the run is not quiet: the status line
    // shows the progress and the summary is printed before "Done!".
    bool on_terminal = false;
    JsonLines* json = nullptr;  // with --json
};

// Ends a quiet run whose input ended at a prompt: the line below the advice,
// in words for the person reading cron's mail rather than the reader's own.
constexpr std::string_view NO_WAY_IN_QUIET =
    "no way in: the sign-in asked a question and standard input ended";

// Runs a sign-in that may prompt; when the input ends at a prompt, says which
// ways in ask nothing before the failure ends the run.
template <typename SignIn>
auto signing_in(SignIn&& sign_in) {
    try {
        return sign_in();
    } catch (const EndOfInput&) {
        log::error("{}", NO_WAY_IN_ADVICE);
        if (util::is_quiet()) throw Failure(std::string(NO_WAY_IN_QUIET));
        throw;
    }
}

std::string runtime_description() {
    return fmt::format("built with GCC {} (C++ {}), running on glibc {}", __VERSION__, __cplusplus,
                       gnu_get_libc_version());
}

// Warns about an export directory that was there before the run, or creates
// it when the logging set-up (with another log directory) has not.
void prepare_export_directory(const Args& args, bool existed) {
    if (existed) {
        log::warning(
            "Output directory {} already exists. Will skip already-downloaded files and append to the "
            "CSV file.",
            args.directory);
        return;
    }
    std::error_code error;
    if (std::filesystem::is_directory(args.directory, error)) return;
    std::filesystem::create_directory(args.directory, error);
    if (error) {
        throw OsError(
            fmt::format("cannot create the export directory {}: {}", args.directory, error.message()));
    }
}

// Fetches a type-name properties text, saves it above verbosity 0 and reads
// it into its table.
csv::Properties load_type_names(const Args& args, const std::string& url, const std::string& file_name,
                                const std::string& what, const exporter::Io& io) {
    const std::string text = service::fetch_naming(io.http_caller, url, what);
    if (args.verbosity > 0) {
        io.file_writer(util::in_directory(args.directory, file_name), text, util::Mode::text, 0);
    }
    return csv::load_properties(text);
}

// The run's type-name tables: the web site's, or on the key route when it
// cannot be reached, names made from the listed activities' type keys.
struct TypeNames {
    csv::Properties activity;
    csv::Properties event;
    bool fetched = false;
};

// Writes the record before a failure or an interrupt ends the run; when that
// fails too, the journal still names what the next run has to finish, and the
// first failure is the one reported.
void save_on_the_way_out(store::RunRecord& record) noexcept {
    try {
        record.save();
    } catch (const std::exception& failure) {
        log::warning("The download record could not be written: {}", failure.what());
    }
}

// Both tables from the web site.
TypeNames fetch_type_names(const Args& args, const exporter::Io& io) {
    TypeNames names;
    names.activity = load_type_names(args, service::url_activity_types(), "activity_types.properties",
                                     "the activity types", io);
    names.event =
        load_type_names(args, service::url_event_types(), "event_types.properties", "the event types", io);
    names.fetched = true;
    return names;
}

TypeNames load_type_names_by_key(const Args& args, const exporter::Io& io) {
    try {
        return fetch_type_names(args, io);
    } catch (const Failure& failure) {
        log::warning(
            "Type names could not be fetched ({}); the type columns show the type keys' words instead",
            failure.what());
        return {};
    }
}

void fill_missing_type_names(TypeNames& names, const std::vector<catalogue::ActionItem>& actions) {
    if (names.fetched) return;
    std::vector<const Json*> summaries;
    summaries.reserve(actions.size());
    for (const auto& item : actions) summaries.push_back(&item.activity);
    names.activity = csv::fallback_activity_type_names(summaries);
    names.event = csv::fallback_event_type_names(summaries);
}

// Follows a failure to write while activities were being exported: the
// journal lets the next run complete what this one began.
constexpr std::string_view WRITE_FAILURE_ADVICE =
    "Free some space (or mend the cause above) and run the same command again: it completes the activities "
    "this run began.";

// Opens the run's files in the export folder (store::ExportFiles: the CSV
// file, with a header when it is new, the journal and the record) and hands
// every action item to the activity processing. Every row reaches the file as
// it is written, and the file is closed on every way out. The download record
// is held in memory for the run and written at the end, on an interrupt and
// before a failure ends the run. With --only-new, one walk of the export
// directory before the first item finds the activities exported before, which
// are passed over. A dry run says what it would do with each item instead,
// and writes nothing.
Tally export_activities(const Driver& run, std::vector<catalogue::ActionItem> actions,
                        const TypeNames& type_names, const exporter::LocalOriginals& local = {}) {
    const Args& args = run.args;
    const std::string& csv_path = run.csv_path;
    if (args.dry_run) {
        if (args.only_new.value_or(false)) {
            store::mark_exported_before(actions, store::exported_before(args.directory));
        }
        const auto with_data_files = store::activities_with_data_files(args.directory);
        std::unordered_set<std::string> from_local;
        for (const auto& [id, original] : local) from_local.insert(id);
        for (const auto& line : dry_run_lines(actions, with_data_files, from_local)) util::print_line(line);
        if (run.json) {
            for (const auto& item : actions)
                run.json->activity(item.activity, dry_run_outcome(item, with_data_files));
        }
        return {};
    }
    store::ExportFiles files(*run.folder_lock, csv_path, args.template_);
    store::RunRecord& record = files.record();
    exporter::DeviceCache device_dict;
    if (args.only_new.value_or(false)) {
        std::unordered_set<std::string> exported = store::exported_before(args.directory);
        for (auto id = exported.begin(); id != exported.end();) {
            id = record.unfinished(*id) ? exported.erase(id) : std::next(id);
        }
        store::mark_exported_before(actions, exported);
    }
    Tally tally;
    try {
        const exporter::RunContext context{
            args,
            run.io,
            type_names.activity,
            type_names.event,
            device_dict,
            files.csv_filter(),
            record,
            [&run](const std::exception& failure) { return run.access.ended_by_rate_limit(failure); },
            &local};
        tally = export_items(actions, context, run.on_terminal, run.json, &run.reach);
        record.save();
    } catch (const OsError& failure) {
        save_on_the_way_out(record);
        throw OsError(std::string(failure.what()) + "\n" + std::string(WRITE_FAILURE_ADVICE));
    } catch (...) {
        save_on_the_way_out(record);
        throw;
    }
    files.close_csv();
    return tally;
}

// The writer of the files readable by their owner only; a dry run's, which
// writes nothing, on a dry run.
util::FileWriter private_writer(const Args& args, const exporter::Io& io) {
    return args.dry_run ? io.file_writer : util::FileWriter(util::write_private_file);
}

// The password route's way in: the sign-in, then the statistics and the type
// names from the service.
TypeNames enter_by_password(const Driver& run) {
    const Args& args = run.args;
    const exporter::Io& io = run.io;
    const service::SignedIn signed_in =
        signing_in([&] { return service::sign_in(run.access, args, run.state); });
    if (args.remember && !signed_in.from_saved && !signed_in.user_name.empty()) {
        service::remember_sign_in(run.access, run.state, signed_in.user_name);
    }
    catalogue::fetch_userstats(args, io.http_caller, io.file_writer, private_writer(args, io));
    return fetch_type_names(args, io);
}

// The key route's way in: the saved key, or the one given or asked for; then
// the profile from its own host, and the type names when the web site gives
// them.
TypeNames enter_by_key(const Driver& run, std::optional<std::string> saved_key) {
    const Args& args = run.args;
    if (saved_key) {
        service::sign_in_with_saved_key(run.access, std::move(*saved_key), run.state);
    } else {
        const auto key = signing_in(
            [&] { return service::api_key_of(args, util::environment_value, service::ask_api_key); });
        service::sign_in_with_key(run.access, *key);
        if (args.remember) service::remember_api_key(run.access.settings(), run.state, *key);
    }
    catalogue::fetch_profile_settings(args, run.io.http_caller, private_writer(args, run.io));
    return load_type_names_by_key(args, run.io);
}

// After either way in: lists the activities (on the key route through the
// Personal API's pages), warns of those beyond the list, and exports them.
Tally list_and_export(const Driver& run, TypeNames type_names) {
    const Args& args = run.args;
    const exporter::Io& io = run.io;
    catalogue::ActivityList listed =
        args.key_route ? catalogue::fetch_activity_list_by_key(args, io.http_caller, io.file_writer)
                       : catalogue::list_activities(args, io.http_caller, io.file_writer);
    catalogue::warn_of_unlisted_activities(args, listed, io.http_caller);
    std::vector<catalogue::ActionItem> actions = catalogue::annotate_activity_list(
        std::move(listed.activities), args.start_activity_no, run.exclusions);
    util::throw_if_interrupted();
    fill_missing_type_names(type_names, actions);
    // A dry run reads them too, to say which activities they would save a download.
    const exporter::LocalOriginals local = read_local_files(args, actions, run.on_terminal);
    return export_activities(run, std::move(actions), type_names, local);
}

// Takes the advice to run again off the end of a failure's reason; tells
// whether it was there.
bool without_resume_advice(std::string& reason) {
    const std::string ending = ". " + std::string(service::RESUME_ADVICE);
    if (!reason.ends_with(ending)) return false;
    reason.erase(reason.size() - ending.size());
    return true;
}

// The end of a run whose item loop is over: the summary (printed on a
// terminal, always the log's last INFO record), then "Done!", or the list of
// the activities that failed twice and status 3.
int finish_run(const service::Access& access, const Args& args, const Tally& tally, double started,
               bool on_terminal) {
    const service::WaitTotal waits = access.waits_so_far();
    const auto lines = summary_lines(
        tally, {waits.count, waits.seconds, util::monotonic_seconds() - started, args.directory});
    std::string record;
    for (const auto& line : lines) {
        if (on_terminal) util::print_line(line);
        record += (record.empty() ? "" : "; ") + std::string(line.substr(line.find_first_not_of(' ')));
    }
    log::to_file_only(log::Level::info, record);
    if (tally.failed.empty()) {
        util::print_line("Done!");
        return 0;
    }
    std::string failed;
    // A quiet run gives the advice to run again once, below the list, rather
    // than at the end of every reason.
    std::vector<FailedActivity> listed = tally.failed;
    bool advised = false;
    if (args.quiet) {
        for (auto& activity : listed) advised = without_resume_advice(activity.reason) || advised;
    }
    std::vector<std::string> failed_list = failed_lines(listed, args.exclude);
    if (advised) failed_list.emplace_back(service::RESUME_ADVICE);
    for (const auto& line : failed_list) {
        std::fprintf(stderr, "%s\n", line.c_str());
        failed += (failed.empty() ? "" : "\n") + line;
    }
    std::fflush(stderr);
    log::to_file_only(log::Level::error, failed);
    return 3;
}

}  // namespace

int run_export(const std::vector<std::string>& argv, std::optional<service::Access>& access,
               std::optional<JsonLines>& json, Reach& reach) {
    const cli::ParseResult parsed = cli::parse_arguments(argv);
    if (const auto* ended = std::get_if<cli::ParseExit>(&parsed)) {
        std::fputs(ended->out.c_str(), stdout);
        std::fputs(ended->err.c_str(), stderr);
        return ended->status;
    }
    if (std::get<Args>(parsed).list_columns) {
        // Needs nothing but the program itself: no setting, folder or request.
        std::fputs(csv::column_list_text().c_str(), stdout);
        return 0;
    }
    const double started = util::monotonic_seconds();
    const Args given = service::with_ticket_from_environment(std::get<Args>(parsed), util::environment_value);
    if (given.json) {
        json.emplace(write_to_standard_output, given.directory, given.dry_run, started);
        util::set_anyway_to_standard_error(true);
    }
    // A setting that cannot be used ends the run before anything is written.
    const service::Settings& settings = service::settings();
    const service::StateFolder state = service::state_folder();
    if (given.sign_out) {
        service::sign_out(settings, given, state);
        return 0;
    }
    std::optional<std::string> saved_key =
        service::saved_api_key(settings, given, util::environment_value, state);
    const bool key_route = saved_key || service::wants_api_key(given, util::environment_value);
    if (key_route) {
        const std::string prog = std::filesystem::path(argv.at(0)).filename().string();
        if (const auto refused = mixed_ways_refusal(given, prog)) {
            std::fputs(refused->err.c_str(), stderr);
            return refused->status;
        }
    }
    // The key route is polite unless the command line says otherwise: its
    // service answers a burst of requests with a block of half an hour.
    const Args args = key_route ? with_key_route_defaults(given) : given;
    access.emplace(settings, service::PaceRules{args.pace.value_or(0), args.max_wait * 60},
                   service::console_pace_io(), service::terminal_prompts());

    util::set_quiet(args.quiet);
    const bool terminal = ::isatty(STDOUT_FILENO) == 1 && !args.quiet;

    std::error_code error;
    const bool directory_existed = std::filesystem::is_directory(args.directory, error);
    if (args.dry_run) {
        setup_console_logging();
    } else {
        setup_logging(args);
    }
    log::info("Starting {} version {}, {}", argv.at(0), SCRIPT_VERSION, runtime_description());
    logging_verbosity(args.verbosity, args.quiet);
    if (!args.config_file.empty()) log::info("Options read from the config file {}", args.config_file);
    util::print_line("Welcome to Kestrix!");
    // A run killed between a renewal and its save leaves the new tokens in a
    // temporary file there.
    if (!state.path().empty()) util::remove_leftover_temporaries(state.path());
    if (!key_route)
        service::warn_of_saved_key_for_another_host(settings, given, util::environment_value, state);
    check_before_any_request(args);
    if (key_route) {
        const bool details_fetched = exporter::details_for_every_activity(args, service::Route::key);
        if (const auto note = unfillable_columns_note(args.template_, details_fetched))
            util::print_line(*note);
    }

    std::vector<std::string> exclusions;
    if (args.exclude) {
        auto read = store::read_exclude(*args.exclude);
        if (!read) return 1;  // the reader has said why
        exclusions = std::move(*read);
    }
    // A dry run neither makes nor locks the folder.
    std::optional<store::FolderLock> folder_lock;
    if (!args.dry_run) {
        prepare_export_directory(args, directory_existed);
        // Held to the end of the run; taken before the sign-in, so that a second
        // run into a busy folder ends before it asks the service anything.
        folder_lock.emplace(args.directory);
    }
    util::throw_if_interrupted();

    // Every request of the catalogue and the export, and every file they
    // write, goes through these; a dry run writes nothing.
    const util::FileWriter writes_nothing = [](const std::string&, std::string_view, util::Mode,
                                               std::int64_t) {};
    const exporter::Io io{[&access](const std::string& url) { return access->fetch_text(url); },
                          [&access](const std::string& url) { return access->fetch(url); },
                          args.dry_run ? writes_nothing : util::FileWriter(util::write_to_file)};
    const std::string csv_path = util::in_directory(args.directory, "activities.csv");
    store::FolderLock* const lock = folder_lock ? &*folder_lock : nullptr;
    const Driver run{*access,  args, state, io,       exclusions,
                     csv_path, lock, reach, terminal, json ? &*json : nullptr};
    const Tally tally =
        list_and_export(run, key_route ? enter_by_key(run, std::move(saved_key)) : enter_by_password(run));
    if (args.dry_run) return 0;
    log::info("CSV file written.");

    open_csv_output(args, csv_path);
    util::throw_if_interrupted();
    return finish_run(*access, args, tally, started, terminal);
}

namespace {

// With --json, the summary line with the way the run ended; gives `status`.
int ended(std::optional<JsonLines>& json, const std::optional<service::Access>& access, int status,
          const std::optional<std::string>& message = std::nullopt) {
    if (!json) return status;
    const service::WaitTotal waits = access ? access->waits_so_far() : service::WaitTotal{};
    json->summary(status, waits.count, waits.seconds, util::monotonic_seconds(), message);
    return status;
}

}  // namespace

int entry_point(int argc, char** argv) {
    util::install_interrupt_handler();
    std::signal(SIGPIPE, SIG_IGN);  // a closed pipe is reported as a write error instead
    const std::vector<std::string> arguments(argv, argv + argc);
    std::optional<service::Access> access;  // made once the run's options are known
    std::optional<JsonLines> json;          // with --json, made once the options are read
    Reach reach;
    try {
        return ended(json, access, run_export(arguments, access, json, reach));
    } catch (const util::KeyboardInterrupt&) {
        util::print_anyway("Interrupted\n");
        const int signal = util::interrupt_signal();
        log::to_file_only(log::Level::warning, interruption_record(signal, reach));
        return ended(json, access, interrupted_status(signal), "Interrupted");
    } catch (const std::exception& failure) {
        std::fflush(stdout);
        std::string message = describe_failure(failure);
        if (access && access->ended_by_rate_limit(failure)) message += "\n" + std::string(RATE_LIMIT_ADVICE);
        // The log keeps how the run ended; the console shows it once, below.
        log::to_file_only(log::Level::error, message);
        log::to_file_only(log::Level::debug, failure_trace(failure));
        std::fprintf(stderr, "%s\n", message.c_str());
        return ended(json, access, 1, message);
    }
}

}  // namespace kestrix::run
