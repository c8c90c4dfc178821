#include "run/early_checks.hpp"

#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

#include <string>

#include "catalogue/activity_list.hpp"
#include "csv/csv_filter.hpp"
#include "csv/csv_output.hpp"
#include "util/errors.hpp"
#include "util/files.hpp"

namespace kestrix::run {

namespace {

constexpr std::string_view TEMPLATE_ADVICE =
    "Give --template a readable file of UTF-8 lines, one column each (key=header), or leave the option "
    "out for the default template.";

std::string with_advice(const char* message) {
    return std::string(message) + "\n" + std::string(TEMPLATE_ADVICE);
}

// Reads the template as the CSV file's set-up will, into a filter that
// writes nothing. A pipe or device would be used up by this reading, so only
// a regular file is taken.
void check_template(const std::string& path) {
    const std::string what = "cannot read the column template";
    struct stat info {};
    if (::stat(path.c_str(), &info) != 0)
        throw OsError(with_advice(util::os_error(what, path, errno).what()));
    if (!S_ISREG(info.st_mode)) {
        throw OsError(
            with_advice((what + " " + util::shown_path(path) + ": it is not a regular file").c_str()));
    }
    if (::access(path.c_str(), R_OK) != 0)
        throw OsError(with_advice(util::os_error(what, path, errno).what()));
    try {
        // Only its faults end the run here; its warnings are the run's own filter's to log, once.
        csv::CsvOutput no_file(-1, "");
        const csv::CsvFilter filter(no_file, path, csv::TemplateWarnings::unlogged);
    } catch (const OsError& failure) {
        throw OsError(with_advice(failure.what()));
    } catch (const Failure& failure) {
        throw Failure(with_advice(failure.what()));
    }
}

}  // namespace

void check_before_any_request(const Args& args) {
    catalogue::wanted_total(args.count);
    if (!args.dry_run) check_template(args.template_);
}

}  // namespace kestrix::run
