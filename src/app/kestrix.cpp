#include "app/kestrix.hpp"

#include <csignal>
#include <cstdio>
#include <filesystem>
#include <optional>
#include <variant>

#include <fmt/format.h>
#include <gnu/libc-version.h>

#include "app/cli.hpp"
#include "app/external.hpp"
#include "app/folder_lock.hpp"
#include "app/key_route.hpp"
#include "app/logging.hpp"
#include "app/version.hpp"
#include "catalogue/actions.hpp"
#include "catalogue/activity_list.hpp"
#include "catalogue/key_list.hpp"
#include "catalogue/overview.hpp"
#include "catalogue/unlisted.hpp"
#include "csv/csv_filter.hpp"
#include "csv/properties.hpp"
#include "csv/type_name_fallback.hpp"
#include "export/activity_item.hpp"
#include "export/filtering.hpp"
#include "export/only_new.hpp"
#include "service/pacing/data_pacer.hpp"
#include "service/http/endpoints.hpp"
#include "service/http/request.hpp"
#include "service/access/key_way_in.hpp"
#include "service/access/sign_in.hpp"
#include "service/access/way_in.hpp"
#include "service/http/settings.hpp"
#include "util/console.hpp"
#include "util/errors.hpp"
#include "util/files.hpp"
#include "util/interrupt.hpp"
#include "util/leftovers.hpp"
#include "util/log.hpp"

namespace kestrix::app {

namespace {

// Follows the failure that ends a run when the service kept refusing for
// longer than the waits allowed.
constexpr std::string_view RATE_LIMIT_ADVICE =
    "The service is rate-limiting this program and the waits allowed (--max-wait) are spent. Run the same "
    "command with --only-new later to resume where it stopped.";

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
        throw OsError(fmt::format("cannot create the export directory {}: {}", args.directory,
                                  error.message()));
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

// The key route's type-name tables: the web site's, or when it cannot be
// reached, names made from the listed activities' type keys.
struct TypeNames {
    csv::Properties activity;
    csv::Properties event;
    bool fetched = false;
};

TypeNames load_type_names_by_key(const Args& args, const exporter::Io& io) {
    try {
        TypeNames names;
        names.activity = load_type_names(args, service::url_activity_types(), "activity_types.properties",
                                         "the activity types", io);
        names.event = load_type_names(args, service::url_event_types(), "event_types.properties",
                                      "the event types", io);
        names.fetched = true;
        return names;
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

// Appends to the CSV file, with a header when the file is new, and hands
// every action item to the activity processing. The column template is read
// before the file is opened, so a template that cannot be read leaves no empty
// CSV file behind that a later run would take for one with a header. Every
// row reaches the file as it is written, and the file is closed on every way
// out. With --only-new, one walk of the export directory before the first item
// finds the activities exported before, which are passed over.
void export_activities(const Args& args, const std::string& csv_path,
                       std::vector<catalogue::ActionItem> actions, const csv::Properties& activity_type_name,
                       const csv::Properties& event_type_name, const exporter::Io& io) {
    csv::CsvOutput csv_file(-1, csv_path);
    csv::CsvFilter csv_filter(csv_file, args.template_);
    std::error_code error;
    const bool csv_existed = std::filesystem::is_regular_file(csv_path, error);
    exporter::DeviceCache device_dict;
    csv_file = csv::CsvOutput::append_to(csv_path);
    if (!csv_existed) csv_filter.write_header();
    exporter::set_aside_unusable_record(args.directory);
    util::remove_leftover_temporaries(args.directory);
    if (args.only_new.value_or(false)) {
        exporter::mark_exported_before(actions, exporter::exported_before(args.directory));
    }
    for (const auto& item : actions) {
        util::throw_if_interrupted();
        exporter::process_activity_item(item, actions.size(), device_dict, activity_type_name,
                                        event_type_name, csv_filter, args, io);
    }
    csv_file.close();
}

// Signs in, lists and exports. The password route reads the profile, the
// statistics and the type names from the service; the key route asks its own
// host, and goes on without the type names when the web site fails.
void run_by_password(const Args& args, const service::StateFolder& state,
                     const std::vector<std::string>& exclusions, const std::string& csv_path,
                     const exporter::Io& io) {
    const service::SignedIn signed_in = service::sign_in(args, state);
    if (args.remember && !signed_in.from_saved && !signed_in.user_name.empty()) {
        service::remember_sign_in(state, signed_in.user_name);
    }
    catalogue::fetch_userstats(args, io.http_caller, io.file_writer, util::write_private_file);
    const csv::Properties activity_type_name = load_type_names(
        args, service::url_activity_types(), "activity_types.properties", "the activity types", io);
    const csv::Properties event_type_name =
        load_type_names(args, service::url_event_types(), "event_types.properties", "the event types", io);

    catalogue::ActivityList listed = catalogue::list_activities(args, io.http_caller, io.file_writer);
    catalogue::warn_of_unlisted_activities(args, listed, io.http_caller);
    std::vector<catalogue::ActionItem> actions =
        catalogue::annotate_activity_list(std::move(listed.activities), args.start_activity_no, exclusions);
    util::throw_if_interrupted();

    export_activities(args, csv_path, std::move(actions), activity_type_name, event_type_name, io);
}

void run_by_key(const Args& args, const service::StateFolder& state, std::optional<std::string> saved_key,
                const std::vector<std::string>& exclusions, const std::string& csv_path,
                const exporter::Io& io) {
    if (saved_key) {
        service::login_with_saved_api_key(std::move(*saved_key), state);
    } else {
        const auto key = service::api_key_of(args, service::environment_value, service::ask_api_key);
        service::login_with_api_key(*key);
        if (args.remember) service::remember_api_key(state, *key);
    }
    catalogue::fetch_profile_settings(args, io.http_caller, util::write_private_file);
    TypeNames type_names = load_type_names_by_key(args, io);

    catalogue::ActivityList listed = catalogue::fetch_activity_list_by_key(args, io.http_caller, io.file_writer);
    catalogue::warn_of_unlisted_activities(args, listed, io.http_caller);
    std::vector<catalogue::ActionItem> actions =
        catalogue::annotate_activity_list(std::move(listed.activities), args.start_activity_no, exclusions);
    util::throw_if_interrupted();
    fill_missing_type_names(type_names, actions);

    export_activities(args, csv_path, std::move(actions), type_names.activity, type_names.event, io);
}

}  // namespace

int run_export(const std::vector<std::string>& argv) {
    const ParseResult parsed = parse_arguments(argv);
    if (const auto* ended = std::get_if<ParseExit>(&parsed)) {
        std::fputs(ended->out.c_str(), stdout);
        std::fputs(ended->err.c_str(), stderr);
        return ended->status;
    }
    const Args given =
        service::with_ticket_from_environment(std::get<Args>(parsed), service::environment_value);
    service::settings();  // a setting that cannot be used ends the run before anything is written
    const service::StateFolder state = service::state_folder();
    if (given.sign_out) {
        service::sign_out(given, state);
        return 0;
    }
    std::optional<std::string> saved_key = service::saved_api_key(given, service::environment_value, state);
    const bool key_route = saved_key || service::wants_api_key(given, service::environment_value);
    if (key_route) {
        const std::string prog = std::filesystem::path(argv.at(0)).filename().string();
        if (const auto refused = mixed_ways_refusal(given, prog)) {
            std::fputs(refused->err.c_str(), stderr);
            return refused->status;
        }
        refuse_unserved_format(given, saved_key.has_value());
    }
    // The key route is polite unless the command line says otherwise: its
    // service answers a burst of requests with a block of half an hour.
    const Args args = key_route ? with_key_route_defaults(given) : given;
    service::set_pacing({args.pace.value_or(0), args.max_wait * 60});

    std::error_code error;
    const bool directory_existed = std::filesystem::is_directory(args.directory, error);
    setup_logging(args);
    log::info("Starting {} version {}, {}", argv.at(0), SCRIPT_VERSION, runtime_description());
    logging_verbosity(args.verbosity);
    util::print_line("Welcome to Kestrix!");
    // A run killed between a renewal and its save leaves the new tokens in a
    // temporary file there.
    if (!state.path().empty()) util::remove_leftover_temporaries(state.path());
    if (!key_route) service::warn_of_saved_key_for_another_host(given, service::environment_value, state);
    if (key_route) {
        if (const auto note = unfillable_columns_note(args.template_)) util::print_line(*note);
    }

    std::vector<std::string> exclusions;
    if (args.exclude) {
        auto read = exporter::read_exclude(*args.exclude);
        if (!read) return 1;  // the reader has said why
        exclusions = std::move(*read);
    }
    prepare_export_directory(args, directory_existed);
    // Held to the end of the run; taken before the sign-in, so that a second
    // run into a busy folder ends before it asks the service anything.
    const FolderLock folder_lock(args.directory);
    util::throw_if_interrupted();

    // Every request of the catalogue and the export, and every file they
    // write, goes through these.
    const exporter::Io io{service::http_req_as_string, service::http_req, util::write_to_file,
                          key_route ? service::Route::key : service::Route::password};
    const std::string csv_path = util::in_directory(args.directory, "activities.csv");
    if (key_route) {
        run_by_key(args, state, std::move(saved_key), exclusions, csv_path, io);
    } else {
        run_by_password(args, state, exclusions, csv_path, io);
    }
    log::info("CSV file written.");

    open_csv_output(args, csv_path);
    util::throw_if_interrupted();
    util::print_line("Done!");
    return 0;
}

int entry_point(int argc, char** argv) {
    util::install_interrupt_handler();
    std::signal(SIGPIPE, SIG_IGN);  // a closed pipe is reported as a write error instead
    const std::vector<std::string> arguments(argv, argv + argc);
    try {
        return run_export(arguments);
    } catch (const util::KeyboardInterrupt&) {
        util::print_line("Interrupted");
        return 0;
    } catch (const std::exception& failure) {
        std::fflush(stdout);
        std::string message = describe_failure(failure);
        if (service::ended_by_rate_limit(failure)) message += "\n" + std::string(RATE_LIMIT_ADVICE);
        // The log keeps how the run ended; the console shows it once, below.
        log::to_file_only(log::Level::error, message);
        log::to_file_only(log::Level::debug, failure_trace(failure));
        std::fprintf(stderr, "%s\n", message.c_str());
        return 1;
    }
}

}  // namespace kestrix::app
