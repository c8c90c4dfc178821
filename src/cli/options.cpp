#include "cli/options.hpp"

#include <algorithm>
#include <array>
#include <filesystem>

#include <fmt/format.h>

#include "service/access/ticket.hpp"
#include "util/calendar_date.hpp"
#include "util/data_format.hpp"
#include "util/errors.hpp"
#include "util/number_text.hpp"

namespace kestrix::cli {

namespace {

std::string text_of(std::optional<std::string_view> value) {
    return std::string(value.value_or(""));
}

const Option& option_named(std::string_view long_name);

// The option's value as a whole number; raises ParseError naming the option
// for any other text.
long long whole_number_value(const Option& option, std::string_view text) {
    if (const auto number = util::parse_whole_number(text)) return *number;
    throw ParseError(fmt::format("argument {}: invalid int value: '{}'", option_names(option), text));
}

void set_format(Args& args, std::optional<std::string_view> value) {
    const std::string_view chosen = value.value_or("");
    if (!util::format_named(chosen)) {
        throw ParseError(
            fmt::format("argument {}: invalid choice: '{}' (choose from 'gpx', 'tcx', 'original', 'json')",
                        option_names(option_named("--format")), chosen));
    }
    args.format = std::string(chosen);
}

void set_desc(Args& args, std::optional<std::string_view> value) {
    args.desc = value ? whole_number_value(option_named("--desc"), *value) : 0;
}

void set_start_activity_no(Args& args, std::optional<std::string_view> value) {
    args.start_activity_no = whole_number_value(option_named("--start_activity_no"), value.value_or(""));
}

// Only the ticket's shape is checked here (the domain that a bare ticket is
// bound to is known at the sign-in); the message never quotes the value.
void set_ticket(Args& args, std::optional<std::string_view> value) {
    const std::string_view given = value.value_or("");
    if (given == service::ASK_FOR_TICKET) {
        args.ticket = std::string(given);
        args.ticket_on_command_line = false;
        return;
    }
    try {
        service::browser_ticket(given, "");
    } catch (const ValueError& problem) {
        throw ParseError(
            fmt::format("argument {}: {}", option_names(option_named("--ticket")), problem.what()));
    }
    args.ticket = std::string(given);
    args.ticket_on_command_line = true;
}

// The option's value as a number of 0 or more; raises ParseError naming the
// option for any other text.
double decimal_value(const Option& option, std::string_view text) {
    if (const auto number = util::parse_decimal_number(text)) return *number;
    throw ParseError(
        fmt::format("argument {}: invalid non-negative number value: '{}'", option_names(option), text));
}

// A path that is not there is a mistake on the command line, told before any
// request; one that is there but cannot be read is a warning of the run.
void add_from_files(Args& args, std::optional<std::string_view> value) {
    const std::string path = text_of(value);
    std::error_code error;
    if (!std::filesystem::exists(path, error)) {
        throw ParseError(fmt::format("argument {}: no such file or folder: '{}'",
                                     option_names(option_named("--from-files")), path));
    }
    args.from_files.push_back(path);
}

void set_pace(Args& args, std::optional<std::string_view> value) {
    args.pace = decimal_value(option_named("--pace"), value.value_or(""));
}

void set_max_wait(Args& args, std::optional<std::string_view> value) {
    args.max_wait = decimal_value(option_named("--max-wait"), value.value_or(""));
}

// The option's value as a local date "YYYY-MM-DD"; raises ParseError naming
// the option for any other text or a day that does not exist.
std::string date_value(const Option& option, std::string_view text) {
    if (util::is_calendar_date(text)) return std::string(text);
    throw ParseError(fmt::format("argument {}: invalid date: '{}' (a calendar date YYYY-MM-DD is expected)",
                                 option_names(option), text));
}

void set_since(Args& args, std::optional<std::string_view> value) {
    args.since = date_value(option_named("--since"), value.value_or(""));
}

void set_until(Args& args, std::optional<std::string_view> value) {
    args.until = date_value(option_named("--until"), value.value_or(""));
}

// The help and version options end parsing before their apply runs.
void no_effect(Args&, std::optional<std::string_view>) {}

using V = std::optional<std::string_view>;

const std::array<Option, 38> OPTIONS = {{
    {"-h", "--help", OptionKind::help, "", "show this help message and exit", no_effect, Added::originally,
     Group::general},
    {"", "--version", OptionKind::version, "", "print version and exit", no_effect, Added::originally,
     Group::general},
    {"-v", "--verbosity", OptionKind::counter, "",
     "increase output and log verbosity, save more intermediate files", [](Args& a, V) { ++a.verbosity; },
     Added::originally, Group::output},
    {"", "--username", OptionKind::value, "USERNAME",
     "your Garmin Connect username or email address (otherwise, you will be prompted)",
     [](Args& a, V v) { a.username = text_of(v); }, Added::originally, Group::ways_in},
    {"", "--password", OptionKind::value, "PASSWORD",
     "your Garmin Connect password (otherwise, you will be prompted)",
     [](Args& a, V v) { a.password = text_of(v); }, Added::originally, Group::ways_in},
    {"-c", "--count", OptionKind::value, "COUNT",
     "number of recent activities to download, or 'all' (default: 1)",
     [](Args& a, V v) { a.count = text_of(v); }, Added::originally, Group::what},
    {"-e", "--external", OptionKind::value, "EXTERNAL", "path to external program to pass CSV file to",
     [](Args& a, V v) { a.external = text_of(v); }, Added::originally, Group::output},
    {"-a", "--args", OptionKind::value, "ARGS", "additional arguments to pass to external program",
     [](Args& a, V v) { a.args = text_of(v); }, Added::originally, Group::output},
    {"-f", "--format", OptionKind::value, "{gpx,tcx,original,json}",
     "export format; can be 'gpx', 'tcx', 'original' or 'json' (default: 'gpx')", set_format,
     Added::originally, Group::what},
    {"-d", "--directory", OptionKind::value, "DIRECTORY",
     "the directory to export to (default: './YYYY-MM-DD_kestrix')",
     [](Args& a, V v) { a.directory = text_of(v); }, Added::originally, Group::where},
    {"-s", "--subdir", OptionKind::value, "SUBDIR",
     "the subdirectory for activity files (tcx, gpx etc.), supported placeholders are {YYYY} and "
     "{MM} (default: export directory)",
     [](Args& a, V v) { a.subdir = text_of(v); }, Added::originally, Group::where},
    {"-lp", "--logpath", OptionKind::value, "LOGPATH",
     "the directory to store logfiles (default: same as for --directory)",
     [](Args& a, V v) { a.logpath = text_of(v); }, Added::originally, Group::where},
    {"-u", "--unzip", OptionKind::flag, "",
     "if downloading ZIP files (format: 'original'), unzip the file and remove the ZIP file",
     [](Args& a, V) { a.unzip = true; }, Added::originally, Group::what},
    {"-ot", "--originaltime", OptionKind::flag, "",
     "will set downloaded (and possibly unzipped) file time to the activity start time",
     [](Args& a, V) { a.originaltime = true; }, Added::originally, Group::where},
    {"", "--desc", OptionKind::optional_value, "DESC",
     "append the activity's description to the file name of the download; limit size if number "
     "is given",
     set_desc, Added::originally, Group::where},
    {"-t", "--template", OptionKind::value, "TEMPLATE", "template file with desired columns for CSV output",
     [](Args& a, V v) { a.template_ = text_of(v); }, Added::originally, Group::what},
    {"-fp", "--fileprefix", OptionKind::counter, "", "set the local time as activity file name prefix",
     [](Args& a, V) { ++a.fileprefix; }, Added::originally, Group::where},
    {"-sa", "--start_activity_no", OptionKind::value, "START_ACTIVITY_NO",
     "give index for first activity to import, i.e. skipping the newest activities", set_start_activity_no,
     Added::originally, Group::what},
    {"-ex", "--exclude", OptionKind::value, "FILE",
     "JSON file with Array of activity IDs to exclude from download. Format example: {\"ids\": "
     "[\"6176888711\"]}",
     [](Args& a, V v) { a.exclude = text_of(v); }, Added::originally, Group::what},
    {"", "--ticket", OptionKind::value, "TICKET",
     "sign in with a service ticket fetched in a web browser (ST-..., or the whole address that carries "
     "ticket=ST-...) instead of the password; use it within a minute. Give - to be asked for it "
     "without echo (or set KESTRIX_TICKET): other users can read a ticket given here",
     set_ticket, Added::later, Group::ways_in},
    {"", "--remember", OptionKind::flag, "",
     "save the sign-in (or the API key) in your state folder, so that later runs need no password "
     "(or key)",
     [](Args& a, V) { a.remember = true; }, Added::later, Group::ways_in},
    {"", "--sign-out", OptionKind::flag, "",
     "remove the saved sign-in and key of --username (of every account without it) and exit",
     [](Args& a, V) { a.sign_out = true; }, Added::later, Group::ways_in},
    {"", "--from-files", OptionKind::value, "PATH",
     "start from the activity files you already have: a folder or a ZIP archive (the account's data "
     "export, a watch's folder) whose .fit, .gpx and .tcx files, nested archives too, are matched to the "
     "listed activities by their start and length; a matched activity is not downloaded (repeatable)",
     add_from_files, Added::later, Group::politeness},
    {"", "--pace", OptionKind::value, "SECONDS",
     "start requests for data at least SECONDS apart and wait out the service's rate limits (HTTP 429, "
     "503) instead of ending the run (default: 0, neither)",
     set_pace, Added::later, Group::politeness},
    {"", "--max-wait", OptionKind::value, "MINUTES",
     "with --pace, the most that the waits for rate limits may add up to in one run (default: 120)",
     set_max_wait, Added::later, Group::politeness},
    {"", "--only-new", OptionKind::flag, "",
     "pass over the activities exported before: those in the download record whose data file is "
     "somewhere below the export directory",
     [](Args& a, V) { a.only_new = true; }, Added::later, Group::politeness},
    {"", "--since", OptionKind::value, "DATE",
     "list only the activities that started on DATE (YYYY-MM-DD, local time) or later", set_since,
     Added::later, Group::what},
    {"", "--until", OptionKind::value, "DATE",
     "list only the activities that started on DATE (YYYY-MM-DD, local time) or earlier", set_until,
     Added::later, Group::what},
    {"", "--api-key", OptionKind::flag, "",
     "ask for your Personal API key and export with it instead of the password (or set "
     "KESTRIX_API_KEY)",
     [](Args& a, V) { a.api_key = true; }, Added::later, Group::ways_in},
    {"", "--all-again", OptionKind::flag, "",
     "process every listed activity again, also those exported before (the key route passes over them "
     "by default)",
     [](Args& a, V) { a.only_new = false; }, Added::later, Group::politeness},
    {"", "--with-details", OptionKind::flag, "",
     "with the API key, fetch every activity's details too (a second request per activity) to fill the "
     "columns that the activity list lacks; without it a row is made from the list",
     [](Args& a, V) { a.with_details = true; }, Added::later, Group::what},
    {"", "--keep-going", OptionKind::flag, "",
     "go on past an activity that fails, try it once more at the end, list what still fails and end "
     "with status 3 (the key route does so by default)",
     [](Args& a, V) { a.keep_going = true; }, Added::later, Group::politeness},
    {"", "--dry-run", OptionKind::flag, "",
     "sign in and list, then print what a run would do with each activity; write nothing (the log "
     "goes to standard error)",
     [](Args& a, V) { a.dry_run = true; }, Added::later, Group::output},
    {"-q", "--quiet", OptionKind::flag, "",
     "show only errors on the console (the log file still gets everything); for cron",
     [](Args& a, V) { a.quiet = true; }, Added::later, Group::output},
    {"", "--json", OptionKind::flag, "",
     "write JSON lines on standard output instead of the progress lines: an object for each activity "
     "(id, name, start, outcome, files written, failure) and a summary object last (counts, waits, "
     "time, folder, exit status), each with \"kestrix\": 1; quiet as with --quiet, prompts and errors "
     "go to standard error",
     [](Args& a, V) {
         a.json = true;
         a.quiet = true;
     },
     Added::later, Group::output},
    {"", "--list-columns", OptionKind::flag, "",
     "print every column key that a template (-t) can name, with its default header and what it holds, "
     "as a template of all columns; then exit",
     [](Args& a, V) { a.list_columns = true; }, Added::later, Group::general},
    {"", "--config", OptionKind::value, "FILE",
     "read the options of FILE instead of the config file (see below); its lines are long options as "
     "on the command line (--directory ~/garmin), blank or starting with #, and the command line "
     "overrides them",
     [](Args& a, V v) { a.config = text_of(v); }, Added::later, Group::general},
    {"", "--no-config", OptionKind::flag, "", "read no config file", [](Args& a, V) { a.no_config = true; },
     Added::later, Group::general},
}};

const Option& option_named(std::string_view long_name) {
    return *std::find_if(OPTIONS.begin(), OPTIONS.end(),
                         [&](const Option& o) { return o.long_name == long_name; });
}

}  // namespace

std::span<const Option> options() {
    return OPTIONS;
}

std::string_view group_heading(Group group) {
    switch (group) {
        case Group::general:
            return "options";
        case Group::ways_in:
            return "ways in";
        case Group::what:
            return "what to export";
        case Group::where:
            return "where";
        case Group::politeness:
            return "politeness and re-runs";
        case Group::output:
            return "output";
    }
    return "";
}

std::vector<const Option*> abbreviated(std::string_view spelled) {
    std::vector<const Option*> original;
    std::vector<const Option*> later;
    for (const auto& option : OPTIONS) {
        if (!option.long_name.starts_with(spelled)) continue;
        (option.added == Added::originally ? original : later).push_back(&option);
    }
    return original.empty() ? later : original;
}

namespace {

// The optimal string alignment distance: insertions, deletions, changes and
// swaps of two neighbouring letters, each one edit.
std::size_t edit_distance(std::string_view a, std::string_view b) {
    std::vector<std::vector<std::size_t>> d(a.size() + 1, std::vector<std::size_t>(b.size() + 1));
    for (std::size_t i = 0; i <= a.size(); ++i) d[i][0] = i;
    for (std::size_t j = 0; j <= b.size(); ++j) d[0][j] = j;
    for (std::size_t i = 1; i <= a.size(); ++i) {
        for (std::size_t j = 1; j <= b.size(); ++j) {
            const std::size_t change = a[i - 1] == b[j - 1] ? 0 : 1;
            d[i][j] = std::min({d[i - 1][j] + 1, d[i][j - 1] + 1, d[i - 1][j - 1] + change});
            if (i > 1 && j > 1 && a[i - 1] == b[j - 2] && a[i - 2] == b[j - 1])
                d[i][j] = std::min(d[i][j], d[i - 2][j - 2] + 1);
        }
    }
    return d[a.size()][b.size()];
}

}  // namespace

const Option* closest_option(std::string_view mistyped) {
    if (!mistyped.starts_with("--")) return nullptr;
    const std::string_view name = mistyped.substr(2);
    const std::size_t allowed = name.size() <= 4 ? 1 : name.size() <= 9 ? 2 : 3;
    const Option* closest = nullptr;
    std::size_t best = allowed + 1;
    for (const auto& option : OPTIONS) {
        const std::size_t distance = edit_distance(name, option.long_name.substr(2));
        if (distance < best) {
            best = distance;
            closest = &option;
        }
    }
    return closest;
}

void check_combination(const Args& args) {
    if (args.since && args.until && *args.since > *args.until) {
        throw ParseError(fmt::format("argument --since: {} is after --until {}", *args.since, *args.until));
    }
}

std::string option_names(const Option& option) {
    if (option.short_name.empty()) return std::string(option.long_name);
    return fmt::format("{}/{}", option.short_name, option.long_name);
}

}  // namespace kestrix::cli
