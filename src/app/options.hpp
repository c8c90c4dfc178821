#pragma once
// The table of command-line options: names, kinds, placeholders and help
// texts, in the order in which the help lists them.

#include <optional>
#include <span>
#include <stdexcept>
#include <string>
#include <string_view>

#include "util/args.hpp"

namespace kestrix::app {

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
// out (the help lists them), and they can be shortened to no fewer than three
// letters, so that no shorter beginning changes what it selects or how it is
// reported as ambiguous.
enum class Added { originally, later };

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
};

// Letters a later option's abbreviation needs at least ("--onl").
inline constexpr std::size_t LATER_OPTION_MIN_LETTERS = 3;

// Whether `spelled` ("--cou") is a beginning by which the long option may be
// given: any beginning of an original option, one of at least
// LATER_OPTION_MIN_LETTERS letters of a later one.
bool abbreviates(const Option& option, std::string_view spelled);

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

}  // namespace kestrix::app
