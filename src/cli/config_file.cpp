#include "cli/config_file.hpp"

#include <cerrno>
#include <cstring>
#include <filesystem>

#include <fcntl.h>
#include <unistd.h>

#include <fmt/format.h>

#include "cli/options.hpp"
#include "service/saved/state_folder.hpp"
#include "util/ascii_text.hpp"
#include "util/descriptor.hpp"
#include "util/files.hpp"

namespace kestrix::cli {

namespace {

// The ways in that need a secret: each has a safer home than a file that
// backups and dotfile repositories copy around.
constexpr std::string_view SECRET_ADVICE =
    "a config file keeps no secret; sign in once with --remember (later runs use the saved sign-in or "
    "key), or give the key in KESTRIX_API_KEY";

bool is_secret(const Option& option) {
    return option.long_name == "--password" || option.long_name == "--api-key" ||
           option.long_name == "--ticket";
}

bool chooses_no_setting(const Option& option) {
    return option.kind == OptionKind::help || option.kind == OptionKind::version ||
           option.long_name == "--config" || option.long_name == "--no-config";
}

// The options that `name` selects on the command line: itself, or those
// that it is a beginning of.
std::vector<const Option*> selected_by(std::string_view name) {
    for (const auto& option : options()) {
        if (option.long_name == name) return {&option};
    }
    return abbreviated(name);
}

// The value as a shell would give it for the usual cases: one pair of quotes
// around it removed, and a leading "~" outside quotes the home folder.
std::string value_of(std::string_view text, std::string_view home) {
    if (text.size() >= 2 && (text.front() == '"' || text.front() == '\'') && text.back() == text.front())
        return std::string(text.substr(1, text.size() - 2));
    if (!home.empty() && (text == "~" || text.starts_with("~/")))
        return std::string(home) + std::string(text.substr(1));
    return std::string(text);
}

std::string argument_of(std::string_view line, std::size_t number, std::string_view home) {
    if (!line.starts_with("--") || line.size() == 2) {
        throw ParseError(fmt::format("line {}: {} is not a long option (write --directory DIR, not -d DIR)",
                                     number, line.substr(0, line.find_first_of(" \t="))));
    }
    const std::size_t end = line.find_first_of(" \t=");
    const std::string_view name = line.substr(0, end);
    for (const Option* option : selected_by(name)) {
        if (is_secret(*option))
            throw ParseError(fmt::format("line {}: {} is refused: {}", number, name, SECRET_ADVICE));
        if (chooses_no_setting(*option))
            throw ParseError(fmt::format("line {}: {} has no place in a config file", number, name));
    }
    if (end == std::string_view::npos) return std::string(name);
    const std::string_view rest = util::trimmed(line.substr(line[end] == '=' ? end + 1 : end));
    return std::string(name) + "=" + value_of(rest, home);
}

}  // namespace

std::string default_config_path(const util::Lookup& lookup) {
    if (auto config = lookup("XDG_CONFIG_HOME"); config && config->starts_with('/'))
        return util::in_directory(*config, "kestrix/config");
    if (auto home = service::home_folder(lookup)) return util::in_directory(*home, ".config/kestrix/config");
    return "";
}

std::vector<std::string> config_arguments(std::string_view text, std::string_view home) {
    std::vector<std::string> arguments;
    std::size_t number = 0;
    while (!text.empty()) {
        const std::size_t end = text.find('\n');
        const std::string_view line = util::trimmed(text.substr(0, end));
        text = end == std::string_view::npos ? std::string_view() : text.substr(end + 1);
        ++number;
        if (line.empty() || line.starts_with('#')) continue;
        arguments.push_back(argument_of(line, number, home));
    }
    return arguments;
}

std::string config_file_problem(const struct stat& info, const std::string& path, uid_t user) {
    if (!S_ISREG(info.st_mode)) return "it is not a plain file";
    if (info.st_uid != user) return "it belongs to another user; copy it to a file of your own";
    if ((info.st_mode & 022) != 0)
        return "group or others can write to it; make it yours alone to change with chmod go-w " + path;
    if (info.st_size > static_cast<off_t>(util::MAX_GIVEN_FILE_BYTES)) return "it is larger than 1 MiB";
    return "";
}

namespace {

// The file's text, or nothing when it is missing and may be; raises
// ParseError saying why it is not used.
std::optional<std::string> checked_text(const std::string& path, bool must_exist) {
    const util::Descriptor fd(::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC));
    if (fd.get() < 0) {
        const int error = errno;
        if (!must_exist && (error == ENOENT || error == ENOTDIR)) return std::nullopt;
        throw ParseError(fmt::format("cannot read the config file {}: {}", path, std::strerror(error)));
    }
    struct stat info {};
    if (::fstat(fd.get(), &info) != 0)
        throw ParseError(fmt::format("cannot read the config file {}: {}", path, std::strerror(errno)));
    if (const std::string problem = config_file_problem(info, path, ::geteuid()); !problem.empty())
        throw ParseError(fmt::format("the config file {} is not used: {}", path, problem));
    std::string folder = std::filesystem::path(path).parent_path().string();
    if (folder.empty()) folder = ".";
    struct stat folder_info {};
    if (::stat(folder.c_str(), &folder_info) != 0)
        throw ParseError(fmt::format("cannot read the config file {}: {}", path, std::strerror(errno)));
    if (const std::string problem = service::state_folder_problem(folder_info, folder, ::geteuid());
        !problem.empty()) {
        throw ParseError(
            fmt::format("the config file {} is not used: its folder {}: {}", path, folder, problem));
    }
    try {
        return util::read_up_to(fd.get(), static_cast<std::size_t>(info.st_size) + 1, path, true);
    } catch (const std::exception& failure) {
        throw ParseError(failure.what());
    }
}

}  // namespace

ConfigFile load_config_file(const Args& given, const util::Lookup& lookup) {
    ConfigFile file;
    file.ignored = given.no_config;
    if (file.ignored) return file;
    file.path = given.config ? *given.config : default_config_path(lookup);
    if (file.path.empty()) return file;
    try {
        const auto text = checked_text(file.path, given.config.has_value());
        if (!text) return file;
        file.arguments = config_arguments(*text, service::home_folder(lookup).value_or(""));
        file.read = true;
    } catch (const ParseError& refused) {
        file.problem = refused.what();
        if (file.problem.starts_with("line "))
            file.problem = "config file " + file.path + ", " + file.problem;
    }
    return file;
}

std::string config_file_note(const ConfigFile& file) {
    if (file.ignored) return "none (--no-config)";
    if (file.path.empty()) return "none (there is no home folder)";
    if (!file.problem.empty()) return file.path + " (refused)";
    return file.path + (file.read ? " (read)" : " (not present)");
}

}  // namespace kestrix::cli
