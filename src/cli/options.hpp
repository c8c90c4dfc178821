#pragma once
// The table of command-line options: names, kinds, placeholders and help
// texts, in the order in which the help lists them.

#include <optional>
#include <span>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

#include "util/args.hpp"

namespace kestrix::cli {

enum class OptionKind {
    help,            // prints the help and ends
    version,         // prints the version and ends
    flag,            // no value; sets its field to true
    counter,         // no value; each occurrence adds 1
    value,           // exactly one value
    optional_value,  // one value if one follows, else a fixed value
};

// Options added after the first release keep every command line, usage text
// and message of the first release as it was: the usage summary leaves them
// out (the help lists them), and no beginning of an earlier option's name
// changes what it selects or how it is reported as ambiguous.
enum class Added { originally, later };

// The parts of the help, in its order; each option belongs to one.
enum class Group { general, ways_in, what, where, politeness, output };

// The help's heading of a group: "options", "ways in", ...
std::string_view group_heading(Group group);

struct Option {
    std::string_view short_name;  // "-c", "-lp"; empty when there is none
    std::string_view long_name;   // "--count"
    OptionKind kind;
    std::string_view placeholder;  // shown for the value in the usage and help
    std::string_view help;
    // Stores the option's effect in the record. `value` is absent for the
    // kinds without a value and for an optional value that was left out.
    void (*apply)(Args& args, std::optional<std::string_view> value);
    Added added = Added::originally;
    Group group = Group::general;
};

// The long options that `spelled` ("--cou") is a beginning of. A beginning
// that fits an option of the first release selects among those alone, as it
// always did; the options added later are reached by beginnings that fit
// none of them.
std::vector<const Option*> abbreviated(std::string_view spelled);

// The long option that `mistyped` ("--verbosty", without any "=value") was
// most likely meant to be: the one whose name is fewest edits away (a letter
// added, dropped, changed, or two neighbours swapped), if that is at most 1
// edit for a name of up to 4 letters, 2 up to 9 and 3 beyond; nullptr when
// none is that close. The earlier option in the table wins a tie.
const Option* closest_option(std::string_view mistyped);

// A malformed command line; the text says what is wrong.
class ParseError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// Every option, in the order of the help.
std::span<const Option> options();

// Checks what only the whole command line shows: --since after --until.
// Raises ParseError.
void check_combination(const Args& args);

// "-c/--count" or "--username": how error lines name an option.
std::string option_names(const Option& option);

}  // namespace kestrix::cli
