#include "cli/cli.hpp"

#include <algorithm>
#include <chrono>
#include <ctime>
#include <filesystem>
#include <optional>

#include <fmt/format.h>

#include "cli/config_file.hpp"
#include "cli/help.hpp"
#include "cli/options.hpp"
#include "cli/version.hpp"
#include "util/ascii_text.hpp"
#include "util/clock.hpp"

namespace kestrix::cli {

namespace {

// What one command-line argument is, decided before any is consumed, so that
// an ambiguous abbreviation is an error wherever it stands.
struct Classified {
    enum class Kind { value, option, unknown } kind = Kind::value;
    const Option* option = nullptr;
    std::string_view spelled;                   // the option string it matched
    std::optional<std::string> explicit_value;  // "=value", or what follows "-c"
};

struct Match {
    const Option* option;
    std::string_view spelled;
    std::optional<std::string> explicit_value;
};

std::vector<std::pair<std::string_view, const Option*>> option_strings() {
    std::vector<std::pair<std::string_view, const Option*>> all;
    for (const auto& option : options()) {
        if (!option.short_name.empty()) all.emplace_back(option.short_name, &option);
        all.emplace_back(option.long_name, &option);
    }
    return all;
}

const Option* exact(std::string_view text) {
    for (const auto& [spelled, option] : option_strings()) {
        if (spelled == text) return option;
    }
    return nullptr;
}

bool is_digits(std::string_view text) {
    return text.empty() || util::all_ascii_digits(text);
}

// "-5", "-0.25" or "-.5": a value, not an option.
bool looks_negative_number(std::string_view text) {
    if (!text.starts_with('-')) return false;
    const std::string_view number = text.substr(1);
    const auto point = number.find('.');
    if (point == std::string_view::npos) return !number.empty() && is_digits(number);
    const std::string_view fraction = number.substr(point + 1);
    return is_digits(number.substr(0, point)) && !fraction.empty() && is_digits(fraction);
}

Classified classify(const std::string& arg) {
    if (arg.size() < 2 || arg[0] != '-') return {};
    if (const Option* o = exact(arg)) return {Classified::Kind::option, o, arg, std::nullopt};
    const auto equals = arg.find('=');
    if (equals != std::string::npos) {
        const std::string_view name(arg.data(), equals);
        if (const Option* o = exact(name)) {
            return {Classified::Kind::option, o, name, arg.substr(equals + 1)};
        }
    }
    std::vector<Match> matches;
    if (arg[1] == '-') {
        // A long option may be shortened to any beginning that no other shares.
        const std::string_view prefix(arg.data(), equals == std::string::npos ? arg.size() : equals);
        std::optional<std::string> value;
        if (equals != std::string::npos) value = arg.substr(equals + 1);
        for (const Option* option : abbreviated(prefix))
            matches.push_back({option, option->long_name, value});
    } else {
        // "-c5": a one-letter option with its value joined; "-l": the
        // beginning of a longer single-dash option.
        const std::string_view one_letter(arg.data(), 2);
        for (const auto& [spelled, option] : option_strings()) {
            if (spelled == one_letter) {
                matches.push_back({option, spelled, arg.substr(2)});
            } else if (spelled.starts_with(arg)) {
                matches.push_back({option, spelled, std::nullopt});
            }
        }
    }
    if (matches.size() > 1) {
        std::string names;
        for (const auto& m : matches) names += (names.empty() ? "" : ", ") + std::string(m.spelled);
        throw ParseError(fmt::format("ambiguous option: {} could match {}", arg, names));
    }
    if (matches.size() == 1) {
        return {Classified::Kind::option, matches[0].option, matches[0].spelled, matches[0].explicit_value};
    }
    if (looks_negative_number(arg) || arg.find(' ') != std::string::npos) return {};
    return {Classified::Kind::unknown, nullptr, {}, std::nullopt};
}

// Arguments that are no option, with the lines that follow the error line:
// a suggestion for each mistyped option that is close to one.
class Unrecognized : public ParseError {
public:
    Unrecognized(const std::string& what, std::string notes) : ParseError(what), notes_(std::move(notes)) {}
    const std::string& notes() const noexcept { return notes_; }

private:
    std::string notes_;
};

std::string program_name(const std::vector<std::string>& argv) {
    return std::filesystem::path(argv.empty() ? "kestrix" : argv[0]).filename().string();
}

bool is_one_letter(std::string_view spelled) {
    return spelled.size() == 2 && spelled[1] != '-';
}

class Parser {
public:
    Parser(const std::vector<std::string>& argv, std::string_view directory, std::string_view template_path,
           const ConfigNote& config_note)
        : prog_(program_name(argv)), config_note_(config_note) {
        args_.directory = std::string(directory);
        args_.template_ = std::string(template_path);
        for (std::size_t i = 1; i < argv.size(); ++i) {
            if (argv[i] == "--") {
                // Everything after "--" is a plain argument, which is an error here.
                for (++i; i < argv.size(); ++i) extras_.push_back(argv[i]);
                break;
            }
            words_.push_back(argv[i]);
            kinds_.push_back(classify(argv[i]));
        }
    }

    ParseResult run() {
        while (next_ < words_.size()) {
            const Classified& c = kinds_[next_];
            if (c.kind != Classified::Kind::option) {
                if (c.kind == Classified::Kind::unknown) unknown_.push_back(words_[next_]);
                extras_.push_back(words_[next_++]);
                continue;
            }
            if (auto ended = consume(*c.option, c.spelled, c.explicit_value)) return *ended;
        }
        if (!extras_.empty()) {
            std::string list;
            for (const auto& e : extras_) list += (list.empty() ? "" : " ") + e;
            throw Unrecognized("unrecognized arguments: " + list, suggestions());
        }
        check_combination(args_);
        return args_;
    }

    const std::string& prog() const { return prog_; }

private:
    // Consumes the option at words_[next_] with its values. Gives the end of
    // the program for help and version.
    std::optional<ParseExit> consume(const Option& first, std::string_view first_spelled,
                                     std::optional<std::string> explicit_value) {
        const Option* option = &first;
        std::string_view spelled = first_spelled;
        for (;;) {
            switch (option->kind) {
                case OptionKind::help:
                    return ParseExit{0, help_text(prog_, config_note_ ? config_note_(args_) : ""), ""};
                case OptionKind::version:
                    return ParseExit{0, fmt::format("{} {}\n", prog_, SCRIPT_VERSION), ""};
                case OptionKind::flag:
                case OptionKind::counter:
                    option->apply(args_, std::nullopt);
                    if (!explicit_value) {
                        ++next_;
                        return std::nullopt;
                    }
                    // "-vv", "-uv": the letters after a one-letter option
                    // without a value are more one-letter options.
                    if (is_one_letter(spelled) && !explicit_value->empty()) {
                        const std::string following = std::string("-") + explicit_value->front();
                        if (const Option* more = exact(following)) {
                            option = more;
                            spelled = more->short_name == following ? more->short_name : more->long_name;
                            explicit_value = explicit_value->size() > 1
                                                 ? std::optional<std::string>(explicit_value->substr(1))
                                                 : std::nullopt;
                            continue;
                        }
                    }
                    throw ParseError(fmt::format("argument {}: ignored explicit argument '{}'",
                                                 option_names(*option), *explicit_value));
                case OptionKind::value:
                case OptionKind::optional_value:
                    if (explicit_value) {
                        option->apply(args_, *explicit_value);
                        ++next_;
                    } else if (next_ + 1 < words_.size() &&
                               kinds_[next_ + 1].kind == Classified::Kind::value) {
                        option->apply(args_, words_[next_ + 1]);
                        next_ += 2;
                    } else if (option->kind == OptionKind::optional_value) {
                        option->apply(args_, std::nullopt);
                        ++next_;
                    } else {
                        throw ParseError(
                            fmt::format("argument {}: expected one argument", option_names(*option)));
                    }
                    return std::nullopt;
            }
        }
    }

    // "<prog>: --verbosty: did you mean '--verbosity'?" for each unknown
    // option that is close to one, in the order given.
    std::string suggestions() const {
        std::string out;
        for (const auto& word : unknown_) {
            const std::string_view name = std::string_view(word).substr(0, word.find('='));
            if (const Option* meant = closest_option(name))
                out += fmt::format("{}: {}: did you mean '{}'?\n", prog_, word, meant->long_name);
        }
        return out;
    }

    std::string prog_;
    ConfigNote config_note_;
    Args args_;
    std::vector<std::string> words_;
    std::vector<Classified> kinds_;
    std::vector<std::string> extras_;
    std::vector<std::string> unknown_;  // the extras that look like options
    std::size_t next_ = 0;
};

}  // namespace

ParseExit usage_error(std::string_view prog, std::string_view message) {
    return ParseExit{2, "", usage_text(prog) + fmt::format("{}: error: {}\n", prog, message)};
}

ParseResult parse_command_line(const std::vector<std::string>& argv, std::string_view default_directory,
                               std::string_view default_template, const ConfigNote& config_note) {
    try {
        return Parser(argv, default_directory, default_template, config_note).run();
    } catch (const Unrecognized& e) {
        ParseExit exit = usage_error(program_name(argv), e.what());
        exit.err += e.notes();
        return exit;
    } catch (const ParseError& e) {
        return usage_error(program_name(argv), e.what());
    }
}

ParseResult parse_with_config_file(const std::vector<std::string>& argv, const util::Lookup& lookup,
                                   std::string_view default_directory, std::string_view default_template) {
    const ConfigNote note = [&lookup](const Args& before_help) {
        return config_file_note(load_config_file(before_help, lookup));
    };
    // The command line alone first: its help, version and errors are what
    // they are without a config file.
    ParseResult alone = parse_command_line(argv, default_directory, default_template, note);
    if (std::holds_alternative<ParseExit>(alone)) return alone;
    const ConfigFile file = load_config_file(std::get<Args>(alone), lookup);
    if (!file.problem.empty()) return usage_error(program_name(argv), file.problem);
    if (!file.read) return alone;
    std::vector<std::string> both = {argv.empty() ? "kestrix" : argv[0]};
    both.insert(both.end(), file.arguments.begin(), file.arguments.end());
    try {
        Parser(both, default_directory, default_template, {}).run();
    } catch (const ParseError& e) {
        return usage_error(program_name(argv), fmt::format("config file {}: {}", file.path, e.what()));
    }
    if (!argv.empty()) both.insert(both.end(), argv.begin() + 1, argv.end());
    ParseResult result = parse_command_line(both, default_directory, default_template);
    if (auto* args = std::get_if<Args>(&result)) args->config_file = file.path;
    return result;
}

std::string default_export_directory() {
    const std::tm local = util::local_time(std::time(nullptr));
    return fmt::format("./{:04d}-{:02d}-{:02d}_kestrix", local.tm_year + 1900, local.tm_mon + 1,
                       local.tm_mday);
}

std::string csv_template_path(std::string_view argv0) {
    std::error_code error;
    auto program = std::filesystem::canonical("/proc/self/exe", error);
    if (error) program = std::filesystem::weakly_canonical(std::filesystem::absolute(argv0), error);
    return (program.parent_path() / "csv_header_default.properties").string();
}

ParseResult parse_arguments(const std::vector<std::string>& argv) {
    return parse_with_config_file(argv, util::environment_value, default_export_directory(),
                                  csv_template_path(argv.empty() ? "kestrix" : argv[0]));
}

}  // namespace kestrix::cli
