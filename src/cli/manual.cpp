#include "cli/manual.hpp"

#include <array>

#include <fmt/format.h>

#include "cli/options.hpp"

namespace kestrix::cli {

namespace {

constexpr std::string_view DESCRIPTION =
    "Exports your fitness activities from Garmin Connect into a folder: one data file per activity, the "
    "service's documents behind it and one row per activity in activities.csv. Run it again over the same "
    "folder (-d) to fetch only what is new. The first run needs a way in: a Personal API key (--api-key "
    "or KESTRIX_API_KEY, recommended), the password (asked for, or --password), or a browser's ticket "
    "(--ticket); --remember saves the sign-in or key for later runs.";

constexpr std::array<Entry, 14> ENVIRONMENT = {{
    {"KESTRIX_API_KEY", "your Personal API key; when set, the run takes the key route"},
    {"KESTRIX_TICKET",
     "a service ticket fetched in a web browser, used as --ticket would use it (the command "
     "line wins)"},
    {"KESTRIX_STATE_DIR", "the state folder (see below)"},
    {"XDG_STATE_HOME", "the state folder is kestrix below it, when KESTRIX_STATE_DIR is not set"},
    {"XDG_CONFIG_HOME", "the config file is kestrix/config below it (default: ~/.config)"},
    {"KESTRIX_DOMAIN", "the service's domain: garmin.com (default) or garmin.cn"},
    {"KESTRIX_BASE_URL", "the address of the data requests (default: https://connect.<domain>)"},
    {"KESTRIX_DI_BACKEND", "the value of the di-backend header (default: connectapi.<domain>)"},
    {"KESTRIX_SSO_URL", "the sign-in service (default: https://sso.<domain>)"},
    {"KESTRIX_DIAUTH_URL", "the token service (default: https://diauth.<domain>)"},
    {"KESTRIX_PERSONAL_URL", "the Personal API (default: https://personal.connectapi.<domain>)"},
    {"KESTRIX_STALL_SECONDS", "how long an answer under 100 bytes a second is waited for (default: 60)"},
    {"SSL_CERT_FILE", "the trusted root certificates (default: the system's)"},
    {"CURL_CA_BUNDLE", "the same, when SSL_CERT_FILE is not set"},
}};

constexpr std::string_view STATE_FOLDER =
    "$KESTRIX_STATE_DIR, else $XDG_STATE_HOME/kestrix, else ~/.local/state/kestrix: the sign-ins and the "
    "key saved with --remember and the sign-in cool-down, readable by you only. --sign-out empties it.";

constexpr std::string_view CONFIG_FILE =
    "$XDG_CONFIG_HOME/kestrix/config, else ~/.config/kestrix/config (or the file of --config): long options, "
    "one a line, as on the command line (--directory ~/garmin), blank lines and lines starting with #; read "
    "before the command line, which overrides them. A secret (--password, --api-key, --ticket) there is "
    "refused, and so is a file or folder that is not yours or that group or others can write to.";

// A command and what it does, for the man page's EXAMPLES.
constexpr std::array<Entry, 3> EXAMPLES = {{
    {"kestrix --api-key --remember -d ~/garmin -c all -f original",
     "The first export with a Personal API key: asks for the key without echo, saves it in the state "
     "folder and exports every activity into ~/garmin."},
    {"0 6 * * *  kestrix -q -d \"$HOME/garmin\" -c 50 --only-new -f original",
     "A crontab line for every morning at 6, with the key saved as above: fetches what is new and prints "
     "nothing unless something failed."},
    {"kestrix --api-key -d ~/garmin -c all -f original --from-files ~/Downloads/Garmin_Download.zip",
     "A first export started from the account's data export (\"Export Your Data\"): the activities whose "
     "files the archive holds are written from them without a download, the others are fetched."},
}};

constexpr std::array<Entry, 7> EXIT_STATUSES = {{
    {"0", "the run completed, help or version was shown, or --sign-out is done"},
    {"1",
     "a failure ended the run (on standard error and at the end of kestrix.log), or the --exclude file "
     "cannot be used"},
    {"2", "the command line cannot be parsed, or names two ways in"},
    {"3", "with --keep-going: the run went on past activities that failed twice, and lists them"},
    {"129", "SIGHUP (the terminal closed) interrupted the run; \"Interrupted\" and a WARNING in kestrix.log"},
    {"130", "Ctrl-C (SIGINT) interrupted the run; \"Interrupted\" and a WARNING in kestrix.log"},
    {"143", "SIGTERM interrupted the run; \"Interrupted\" and a WARNING in kestrix.log"},
}};

constexpr std::string_view COLUMNS_INTRODUCTION =
    "A column template (-t, by default csv_header_default.properties beside the program) has one line "
    "\"key=header\" for each column of activities.csv, in their order. These are the keys, each with its "
    "default header and what it holds; --list-columns prints them as a template of every column. A key "
    "that is none of them, a line without \"=\" and a template without columns are warned of in the log.";

// The option's names with its placeholder, as the help writes them.
std::string call_of(const Option& option, std::string_view long_or_short) {
    std::string value;
    if (option.kind == OptionKind::value) value = " " + std::string(option.placeholder);
    if (option.kind == OptionKind::optional_value) value = " [" + std::string(option.placeholder) + "]";
    return std::string(long_or_short) + value;
}

// Text for roff: a leading "." or "'" would start a request, "\" an escape,
// and "-" in names must stay a minus.
std::string roff(std::string_view text) {
    std::string out;
    for (const char c : text) {
        if (c == '\\') {
            out += "\\e";
        } else if (c == '-') {
            out += "\\-";
        } else {
            out += c;
        }
    }
    if (!out.empty() && (out.front() == '.' || out.front() == '\'')) out.insert(0, "\\&");
    return out;
}

std::string upper(std::string_view text) {
    std::string out(text);
    for (auto& c : out) c = static_cast<char>(c >= 'a' && c <= 'z' ? c - 'a' + 'A' : c);
    return out;
}

// "'...'" for a shell, with every "'" closed, escaped and opened again.
std::string quoted(std::string_view text) {
    std::string out = "'";
    for (const char c : text) out += c == '\'' ? std::string("'\\''") : std::string(1, c);
    return out + "'";
}

}  // namespace

std::string_view description() {
    return DESCRIPTION;
}

std::span<const Entry> environment_variables() {
    return ENVIRONMENT;
}

std::string_view state_folder_text() {
    return STATE_FOLDER;
}

std::span<const Entry> exit_statuses() {
    return EXIT_STATUSES;
}

std::string man_page(std::string_view prog, std::span<const ColumnEntry> columns) {
    std::string out = fmt::format(".TH {} 1 \"\" \"{} 4.1.0\" \"User Commands\"\n", upper(prog), prog);
    out += fmt::format(".SH NAME\n{} \\- export your activities from Garmin Connect into a folder\n", prog);
    out += fmt::format(".SH SYNOPSIS\n.B {}\n[\\fIOPTIONS\\fR]\n", prog);
    out += ".SH DESCRIPTION\n" + roff(DESCRIPTION) + "\n";
    for (const Group group :
         {Group::general, Group::ways_in, Group::what, Group::where, Group::politeness, Group::output}) {
        out += ".SH " + upper(group_heading(group)) + "\n";
        for (const auto& option : options()) {
            if (option.group != group) continue;
            std::string names;
            if (!option.short_name.empty())
                names += "\\fB" + roff(call_of(option, option.short_name)) + "\\fR, ";
            names += "\\fB" + roff(call_of(option, option.long_name)) + "\\fR";
            out += ".TP\n" + names + "\n" + roff(option.help) + "\n";
        }
    }
    out += ".SH COLUMNS\n" + roff(COLUMNS_INTRODUCTION) + "\n";
    for (const auto& column : columns) {
        out += ".TP\n\\fB" + roff(column.key) + "\\fR=" + roff(column.header) + "\n" + roff(column.meaning) +
               "\n";
    }
    out += ".SH ENVIRONMENT\n";
    for (const auto& entry : ENVIRONMENT)
        out += ".TP\n.B " + roff(entry.name) + "\n" + roff(entry.text) + "\n";
    out += ".SH FILES\n.TP\n.B the state folder\n" + roff(STATE_FOLDER) + "\n";
    out += ".TP\n.B the config file\n" + roff(CONFIG_FILE) + "\n";
    out +=
        ".TP\n.B kestrix.log\nthe log of every run, in the export folder unless \\-\\-logpath names "
        "another\n";
    out += ".SH EXIT STATUS\n";
    for (const auto& entry : EXIT_STATUSES)
        out += ".TP\n.B " + roff(entry.name) + "\n" + roff(entry.text) + "\n";
    out += ".SH EXAMPLES\n";
    for (const auto& entry : EXAMPLES)
        out += ".PP\n" + roff(entry.text) + "\n.PP\n.RS\n.nf\n\\fB" + roff(entry.name) + "\\fR\n.fi\n.RE\n";
    return out;
}

std::string bash_completion(std::string_view prog) {
    std::string words;
    std::string with_value;
    for (const auto& option : options()) {
        for (const auto name : {option.short_name, option.long_name}) {
            if (name.empty()) continue;
            words += (words.empty() ? "" : " ") + std::string(name);
            if (option.kind == OptionKind::value)
                with_value += (with_value.empty() ? "" : "|") + std::string(name);
        }
    }
    const std::string function = "_" + std::string(prog) + "_complete";
    return fmt::format(
        "# bash completion for {0}\n"
        "{1}() {{\n"
        "    local current=${{COMP_WORDS[COMP_CWORD]}} previous=${{COMP_WORDS[COMP_CWORD-1]}}\n"
        "    # \"--format=gp\" comes as \"--format\" \"=\" \"gp\": the option is the word before the \"=\".\n"
        "    if [[ $current == = ]]; then current=\n"
        "    elif [[ $previous == = ]]; then previous=${{COMP_WORDS[COMP_CWORD-2]}}; fi\n"
        "    case $previous in\n"
        "        -f|--format) COMPREPLY=($(compgen -W 'gpx tcx original json' -- \"$current\")); return ;;\n"
        "        -c|--count) COMPREPLY=($(compgen -W 'all 10 100' -- \"$current\")); return ;;\n"
        "        -d|--directory|-s|--subdir|-lp|--logpath) COMPREPLY=($(compgen -d -- \"$current\")); return "
        ";;\n"
        "        -t|--template|-ex|--exclude|-e|--external) COMPREPLY=($(compgen -f -- \"$current\")); "
        "return ;;\n"
        "        {2}) return ;;\n"
        "    esac\n"
        "    COMPREPLY=($(compgen -W {3} -- \"$current\"))\n"
        "}}\n"
        "complete -F {1} {0}\n",
        prog, function, with_value, quoted(words));
}

std::string zsh_completion(std::string_view prog) {
    std::string out = fmt::format("#compdef {}\n# zsh completion for {}\n_arguments \\\n", prog, prog);
    for (const auto& option : options()) {
        std::string help(option.help);
        for (auto& c : help) {
            if (c == '[' || c == ']') c = c == '[' ? '(' : ')';
        }
        std::string action;
        if (option.kind == OptionKind::value || option.kind == OptionKind::optional_value) {
            std::string values = ": :";
            if (option.long_name == "--format") values = ": :(gpx tcx original json)";
            if (option.long_name == "--count") values = ": :(all 10 100)";
            if (option.long_name == "--directory" || option.long_name == "--subdir" ||
                option.long_name == "--logpath") {
                values = ": :_directories";
            }
            if (option.long_name == "--template" || option.long_name == "--exclude" ||
                option.long_name == "--external") {
                values = ": :_files";
            }
            action = (option.kind == OptionKind::optional_value ? ":" : "") + values;
        }
        const std::string repeat = option.kind == OptionKind::counter ? "*" : "";
        for (const auto name : {option.short_name, option.long_name}) {
            if (name.empty()) continue;
            // "--format=" lets the value follow an "=" as well as stand in the next word.
            const bool long_value = name == option.long_name && option.kind == OptionKind::value;
            out += "    " +
                   quoted(repeat + std::string(name) + (long_value ? "=" : "") + "[" + help + "]" + action) +
                   " \\\n";
        }
    }
    out.resize(out.size() - 3);  // the last line's " \" continues nothing
    return out + "\n";
}

}  // namespace kestrix::cli
