#include "app/kestrix.hpp"

#include <csignal>
#include <cstdio>
#include <filesystem>
#include <variant>

#include <fmt/format.h>
#include <gnu/libc-version.h>

#include "app/cli.hpp"
#include "app/logging.hpp"
#include "app/version.hpp"
#include "catalogue/overview.hpp"
#include "export/filtering.hpp"
#include "service/login.hpp"
#include "service/settings.hpp"
#include "util/console.hpp"
#include "util/errors.hpp"
#include "util/interrupt.hpp"
#include "util/log.hpp"

namespace kestrix::app {

namespace {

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

}  // namespace

int main(const std::vector<std::string>& argv) {
    const ParseResult parsed = parse_arguments(argv);
    if (const auto* ended = std::get_if<ParseExit>(&parsed)) {
        std::fputs(ended->out.c_str(), stdout);
        std::fputs(ended->err.c_str(), stderr);
        return ended->status;
    }
    const Args& args = std::get<Args>(parsed);
    service::settings();  // a setting that cannot be used ends the run before anything is written

    std::error_code error;
    const bool directory_existed = std::filesystem::is_directory(args.directory, error);
    setup_logging(args);
    log::info("Starting {} version {}, {}", argv.at(0), SCRIPT_VERSION, runtime_description());
    logging_verbosity(args.verbosity);
    util::print_line("Welcome to Kestrix!");

    std::vector<std::string> exclusions;
    if (args.exclude) {
        auto read = exporter::read_exclude(*args.exclude);
        if (!read) return 1;  // the reader has said why
        exclusions = std::move(*read);
    }
    prepare_export_directory(args, directory_existed);
    util::throw_if_interrupted();

    service::login_to_garmin_connect(args);
    catalogue::fetch_userstats(args);
    util::throw_if_interrupted();

    util::print_line("Done!");
    return 0;
}

int entry_point(int argc, char** argv) {
    util::install_interrupt_handler();
    std::signal(SIGPIPE, SIG_IGN);  // a closed pipe is reported as a write error instead
    const std::vector<std::string> arguments(argv, argv + argc);
    try {
        return main(arguments);
    } catch (const util::KeyboardInterrupt&) {
        util::print_line("Interrupted");
        return 0;
    } catch (const std::exception& failure) {
        std::fflush(stdout);
        std::fprintf(stderr, "%s\n", describe_failure(failure).c_str());
        return 1;
    }
}

}  // namespace kestrix::app
