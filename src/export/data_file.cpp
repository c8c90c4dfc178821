#include "export/data_file.hpp"

#include <filesystem>

#include "export/fit_conversion.hpp"
#include "export/original_format.hpp"
#include "export/paths.hpp"
#include "export/unzip.hpp"
#include "fit/file_header.hpp"
#include "service/http/endpoints.hpp"
#include "service/http/errors.hpp"
#include "util/archive_signature.hpp"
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

Format format_of(const std::string& format, const std::string& id, service::Route route) {
    if (format == "gpx") return {".gpx", service::url_gpx(id), util::Mode::text};
    if (format == "tcx") return {".tcx", service::url_tcx(id), util::Mode::text};
    if (format == "original") return {".zip", service::url_original(id, route), util::Mode::binary};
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
        const std::string kind = format == "gpx" ? "GPX" : format == "tcx" ? "TCX" : format;
        const std::string what = kind + " file of activity " + activity_id;
        throw GarminException("Failed. Got an HTTP error " + std::to_string(error.status()) + " for " + url +
                                  service::fetching_text("the " + what, error.headers()),
                              std::current_exception());
    }
}

std::string lower_ascii(std::string_view text) {
    std::string lower(text);
    for (char& c : lower) {
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    }
    return lower;
}

// An answer that opens like a web page: what a sign-in wall or an error page
// of a proxy sends with status 200.
bool looks_like_html(std::string_view content) {
    const std::string head = lower_ascii(content.substr(0, 1024));
    return head.find("<!doctype html") != std::string::npos || head.find("<html") != std::string::npos;
}

bool is_xml_text(std::string_view content) {
    if (content.starts_with("\xEF\xBB\xBF")) content.remove_prefix(3);
    const auto first = content.find_first_not_of(" \t\r\n");
    return first != std::string_view::npos && content[first] == '<' && !looks_like_html(content);
}

// A 200 answer that is not of the asked format is no data file: the run ends
// naming the activity, and nothing is written or recorded. An empty answer
// stands for the service's known gaps and passes.
void require_asked_form(const std::string& format, std::string_view content, const std::string& activity_id,
                        const std::string& url) {
    if (content.empty()) return;
    std::string expected;
    if (format == "gpx" || format == "tcx") {
        if (is_xml_text(content)) return;
        expected = format == "gpx" ? "a GPX file" : "a TCX file";
    } else if (format == "original") {
        if (util::is_zip_archive(content) || fit::is_fit_file(content)) return;
        expected = "a ZIP archive or a FIT file";
    } else {
        return;
    }
    throw GarminException("Failed. The answer for activity " + activity_id + " from " + url + " is not " +
                          expected + (looks_like_html(content) ? " but a web page" : "") +
                          "; nothing was kept of it");
}

// Tells the caller the original's format, when it asked and the original tells one.
void note_format(std::string_view original, std::optional<std::string>* format_held) {
    if (format_held == nullptr) return;
    if (auto format = original_format(original)) *format_held = std::move(format);
}

// With --unzip, unpacks an original archive and removes it; an archive kept
// packed stays as the activity's data file. Gives true.
bool finish_unpacking(const fs::path& data_file, const fs::path& target, const std::string& activity_id,
                      const std::string& prefix, const std::string& desc, std::int64_t file_time,
                      const Args& args) {
    if (args.format != "original" || !args.unzip) return true;
    const auto size = fs::file_size(data_file);
    log::debug("Unzipping and removing original file, size is {}", size);
    if (size > 0) {
        if (!unpack_archive(data_file.string(), target.string(), activity_id, prefix, desc, file_time)) {
            return true;
        }
    } else {
        util::print_line("\tSkipping 0Kb zip file.");
    }
    fs::remove(data_file);
    return true;
}

}  // namespace

bool export_data_file(const std::string& activity_id, const std::string& activity_details, const Args& args,
                      std::int64_t file_time, const std::string& append_desc, const std::string& date_time,
                      const service::HttpCaller& data_caller, const util::FileWriter& file_writer,
                      RunRecord& record, service::Route route, const Json& summary,
                      std::optional<std::string>* format_held, const util::PieceWriter& piece_writer) {
    const fs::path target =
        args.subdir ? resolve_path(args.directory, *args.subdir, date_time) : args.directory;
    std::error_code error;
    if (!fs::is_directory(target, error)) {
        fs::create_directories(target, error);
        if (error) throw OsError("cannot create the directory " + target.string() + ": " + error.message());
    }
    const std::string prefix = args.fileprefix > 0 ? file_name_prefix(date_time) : "";
    const Format format = format_of(args.format, activity_id, route);
    const std::string stem = prefix + "activity_" + activity_id;
    // A long description is cut so that the name fits the file system.
    const std::string desc = fitting_desc(stem, append_desc, format.extension.size());
    const std::string base_name = stem + desc;
    const fs::path data_file = target / (base_name + format.extension);

    // A data file that an ended run wrote but did not commit is finished
    // now from what it left: unpacked when asked, then its row and record
    // entry. Any other file that is there is passed over.
    const bool resumed = record.unfinished(activity_id);
    if (is_file(data_file)) {
        if (resumed) return finish_unpacking(data_file, target, activity_id, prefix, desc, file_time, args);
        if (!record.recorded(activity_id)) record.adopt(activity_id);
        log::debug("Data file for {} already exists", activity_id);
        util::print_line("\tData file already exists; skipping...");
        return false;
    }
    if (args.format == "original") {
        for (const char* unpacked : {".fit", ".gpx", ".tcx"}) {
            if (is_file(target / (base_name + unpacked))) {
                if (resumed) return true;
                if (!record.recorded(activity_id)) record.adopt(activity_id);
                log::debug("Original data file for {} already exists", activity_id);
                util::print_line("\tOriginal data file already exists; skipping...");
                return false;
            }
        }
    }

    if (route == service::Route::key && (args.format == "gpx" || args.format == "tcx")) {
        // The key route's host makes no GPX or TCX: they are made from the original.
        const std::string url = service::url_original(activity_id, route);
        const std::string original = download("original", url, data_caller, activity_id, route);
        // A web page in its place is no original to keep, under any name.
        require_asked_form("original", original, activity_id, url);
        note_format(original, format_held);
        record.begin(activity_id);
        write_from_original(original, args.format, summary, activity_id, (target / base_name).string(),
                            file_time, file_writer, piece_writer);
        return true;
    }
    const std::string content = format.url.empty()
                                    ? activity_details
                                    : download(args.format, format.url, data_caller, activity_id, route);
    if (!format.url.empty()) require_asked_form(args.format, content, activity_id, format.url);
    if (route == service::Route::key && args.format == "original") note_format(content, format_held);
    record.begin(activity_id);
    if (route == service::Route::key && args.format == "original" && fit::is_fit_file(content)) {
        const fs::path fit_file = target / (base_name + ".fit");
        file_writer(fit_file.string(), content, format.mode, file_time);
        return true;
    }
    file_writer(data_file.string(), content, format.mode, file_time);
    return finish_unpacking(data_file, target, activity_id, prefix, desc, file_time, args);
}

}  // namespace kestrix::exporter
