#pragma once
// The config file: long options, one a line, read before the command line,
// which overrides them. It holds no secret, and a file that someone else could
// have written is not used.

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include <sys/stat.h>
#include <sys/types.h>

#include "util/args.hpp"
#include "util/environment.hpp"

namespace kestrix::cli {

// $XDG_CONFIG_HOME/kestrix/config (when absolute), else
// ~/.config/kestrix/config; empty when there is no home folder.
std::string default_config_path(const util::Lookup& lookup);

// The arguments that a config file's text stands for, in its order: a line
// "--name value" or "--name=value" gives "--name=value" (the value is the
// rest of the line, without one pair of quotes around it; a leading "~" or
// "~/" not in quotes is the home folder), a line "--name" gives "--name";
// blank lines and lines starting with "#" give nothing. Raises ParseError
// "line <n>: ..." for a line that is no long option, and for an option that
// the file may not hold: a secret (--password, --api-key, --ticket, or a
// beginning that selects one), help, version and the choice of the file.
// The message names the option as written, never its value.
std::vector<std::string> config_arguments(std::string_view text, std::string_view home);

// Why a config file of this status (at `path`) cannot be trusted by `user`,
// or "" when it can: a plain file of the user's that only the user may write
// to. Apart from the reading so that every answer can be tested by any user.
std::string config_file_problem(const struct stat& info, const std::string& path, uid_t user);

// What became of the config file of a command line.
struct ConfigFile {
    bool ignored = false;                // --no-config
    std::string path;                    // the file looked for; empty with --no-config or no home
    std::vector<std::string> arguments;  // what it stands for (config_arguments)
    bool read = false;                   // it was there and its options are taken
    std::string problem;                 // why it is refused, or ""
};

// The config file that `given` (the command line parsed alone) chooses:
// none with --no-config, the file of --config (which must be there), else
// the default path (which may be missing). Reads it, checks it and its
// folder, and turns it into arguments; a refusal is told in `problem`.
ConfigFile load_config_file(const Args& given, const util::Lookup& lookup);

// One line for the help: "<path> (read)", "<path> (not present)",
// "<path> (refused: ...)", or "none (--no-config)".
std::string config_file_note(const ConfigFile& file);

}  // namespace kestrix::cli
