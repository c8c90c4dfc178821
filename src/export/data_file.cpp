#include "export/data_file.hpp"

#include <filesystem>

#include "export/filtering.hpp"
#include "export/fit_conversion.hpp"
#include "export/paths.hpp"
#include "export/unzip.hpp"
#include "service/endpoints.hpp"
#include "service/errors.hpp"
#include "util/console.hpp"
#include "util/errors.hpp"
#include "util/log.hpp"

namespace kestrix::exporter {

namespace {

namespace fs = std::filesystem;

bool is_file(const fs::path& path) {
    std::error_code error;
    return fs::is_regular_file(path, error);
}

struct Format {
    std::string extension;
    std::string url;  // empty for "json": no request
    util::Mode mode;
};

Format format_of(const std::string& format, const std::string& id) {
    if (format == "gpx") return {".gpx", service::url_gpx(id), util::Mode::text};
    if (format == "tcx") return {".tcx", service::url_tcx(id), util::Mode::text};
    if (format == "original") return {".zip", service::url_original(id), util::Mode::binary};
    if (format == "json") return {".json", "", util::Mode::text};
    throw Failure("unknown format " + format);
}

// The answer's bytes, or the empty file that the service's known gaps stand for.
std::string download(const std::string& format, const std::string& url,
                     const service::HttpCaller& data_caller, const std::string& activity_id,
                     service::Route route) {
    try {
        return data_caller(url);
    } catch (const service::HttpError& error) {
        if (error.status() == 500 && format == "tcx") {
            log::info("Writing empty file since Garmin did not generate a TCX file for this activity...");
            return "";
        }
        if (error.status() == 403 && format == "original" && route == service::Route::key) {
            log::warning(
                "The original file of activity {} was refused (HTTP 403); writing an empty file so "
                "that it is not asked for again",
                activity_id);
            return "";
        }
        if (error.status() == 404 && format == "original") {
            log::info("Writing empty file since there was no original activity data...");
            return "";
        }
        log::info("Got {} for {}", error.status(), url);
        throw GarminException("Failed. Got an HTTP error " + std::to_string(error.status()) + " for " + url,
                              std::current_exception());
    }
}

// A non-empty original that is no ZIP archive: the FIT file itself.
bool is_bare_fit(std::string_view content) {
    return !content.empty() && !content.starts_with(std::string_view("PK\x03\x04", 4));
}

}  // namespace

bool export_data_file(const std::string& activity_id, const std::string& activity_details, const Args& args,
                      std::int64_t file_time, const std::string& append_desc, const std::string& date_time,
                      const service::HttpCaller& data_caller, const util::FileWriter& file_writer,
                      service::Route route, const Json& summary) {
    const fs::path target = args.subdir ? resolve_path(args.directory, *args.subdir, date_time) : args.directory;
    std::error_code error;
    if (!fs::is_directory(target, error)) {
        fs::create_directories(target, error);
        if (error) throw OsError("cannot create the directory " + target.string() + ": " + error.message());
    }
    const std::string prefix = args.fileprefix > 0 ? file_name_prefix(date_time) : "";
    const Format format = format_of(args.format, activity_id);
    const std::string stem = prefix + "activity_" + activity_id;
    // A long description is cut so that the name fits the file system.
    const std::string desc = fitting_desc(stem, append_desc, format.extension.size());
    const std::string base_name = stem + desc;
    const fs::path data_file = target / (base_name + format.extension);

    if (is_file(data_file)) {
        log::debug("Data file for {} already exists", activity_id);
        util::print_line("\tData file already exists; skipping...");
        return false;
    }
    if (args.format == "original") {
        for (const char* unpacked : {".fit", ".gpx", ".tcx"}) {
            if (is_file(target / (base_name + unpacked))) {
                log::debug("Original data file for {} already exists", activity_id);
                util::print_line("\tOriginal data file already exists; skipping...");
                return false;
            }
        }
    }

    if (route == service::Route::key && (args.format == "gpx" || args.format == "tcx")) {
        // The key route's host makes no GPX or TCX: they are made from the original.
        const std::string original =
            download("original", service::url_original(activity_id), data_caller, activity_id, route);
        const MadeFile made = file_from_original(original, args.format, summary, activity_id);
        file_writer((target / (base_name + made.extension)).string(), made.content, made.mode, file_time);
        update_download_stats(activity_id, args.directory);
        return true;
    }
    const std::string content = format.url.empty()
                                    ? activity_details
                                    : download(args.format, format.url, data_caller, activity_id, route);
    if (route == service::Route::key && args.format == "original" && is_bare_fit(content)) {
        const fs::path fit_file = target / (base_name + ".fit");
        file_writer(fit_file.string(), content, format.mode, file_time);
        update_download_stats(activity_id, args.directory);
        return true;
    }
    file_writer(data_file.string(), content, format.mode, file_time);
    update_download_stats(activity_id, args.directory);

    if (args.format == "original" && args.unzip) {
        const auto size = fs::file_size(data_file);
        log::debug("Unzipping and removing original file, size is {}", size);
        if (size > 0) {
            // An archive kept packed stays as the activity's data file.
            if (!unpack_archive(data_file.string(), target.string(), activity_id, prefix, desc, file_time)) {
                return true;
            }
        } else {
            util::print_line("\tSkipping 0Kb zip file.");
        }
        fs::remove(data_file);
    }
    return true;
}

}  // namespace kestrix::exporter
