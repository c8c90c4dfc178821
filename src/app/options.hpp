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

struct Option {
    std::string_view short_name;  // "-c", "-lp"; empty when there is none
    std::string_view long_name;   // "--count"
    OptionKind kind;
    std::string_view placeholder;  // shown for the value in the usage and help
    std::string_view help;
    // Stores the option's effect in the record. `value` is absent for the
    // kinds without a value and for an optional value that was left out.
    void (*apply)(Args& args, std::optional<std::string_view> value);
    // The usage line, printed with every parse error, names the options that
    // it always named; options added later are listed by the help only.
    bool in_usage = true;
};

// A malformed command line; the text says what is wrong.
class ParseError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// Every option, in the order of the help.
std::span<const Option> options();

// "-c/--count" or "--username": how error lines name an option.
std::string option_names(const Option& option);

}  // namespace kestrix::app
