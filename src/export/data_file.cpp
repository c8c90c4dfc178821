#include "export/data_file.hpp"

#include <filesystem>

#include "export/original_format.hpp"
#include "export/unzip.hpp"
#include "fit/file_header.hpp"
#include "service/http/endpoints.hpp"
#include "service/http/errors.hpp"
#include "store/paths.hpp"
#include "tracks/fit_conversion.hpp"
#include "util/archive_signature.hpp"
#include "util/ascii_text.hpp"
#include "util/console.hpp"
#include "util/data_format.hpp"
#include "util/errors.hpp"
#include "util/files.hpp"
#include "util/log.hpp"
#include "util/one_member_zip.hpp"

namespace kestrix::exporter {

namespace {

namespace fs = std::filesystem;

bool is_file(const fs::path& path) {
    std::error_code error;
    return fs::is_regular_file(path, error);
}

using util::Format;

// Where the format's data file is asked for; empty for "json": no request.
std::string url_of(Format format, const std::string& id, service::Route route) {
    switch (format) {
        case Format::gpx:
            return service::url_gpx(id);
        case Format::tcx:
            return service::url_tcx(id);
        case Format::original:
            return service::url_original(id, route);
        case Format::json:
            break;
    }
    return "";
}

// The answer's bytes, or the empty file that the service's known gaps stand for.
std::string download(Format format, const std::string& url, const service::HttpCaller& data_caller,
                     const std::string& activity_id, service::Route route) {
    try {
        return data_caller(url);
    } catch (const service::HttpError& error) {
        if (error.status() == 500 && format == Format::tcx) {
            log::info("Writing empty file since Garmin did not generate a TCX file for this activity...");
            return "";
        }
        if (error.status() == 403 && format == Format::original && route == service::Route::key) {
            log::warning(
                "The original file of activity {} was refused (HTTP 403); writing an empty file so "
                "that it is not asked for again",
                activity_id);
            return "";
        }
        if (error.status() == 404 && format == Format::original) {
            log::info("Writing empty file since there was no original activity data...");
            return "";
        }
        log::info("Got {} for {}", error.status(), url);
        const std::string what =
            std::string(util::facts_of(format).console_name) + " file of activity " + activity_id;
        throw GarminException("Failed. Got an HTTP error " + std::to_string(error.status()) + " for " + url +
                                  service::fetching_text("the " + what, error.headers()),
                              std::current_exception());
    }
}

// An answer that opens like a web page: what a sign-in wall or an error page
// of a proxy sends with status 200.
bool looks_like_html(std::string_view content) {
    const std::string head = util::ascii_lowered(content.substr(0, 1024));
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
void require_asked_form(Format format, std::string_view content, const std::string& activity_id,
                        const std::string& url) {
    if (content.empty()) return;
    std::string expected;
    if (format == Format::gpx || format == Format::tcx) {
        if (is_xml_text(content)) return;
        expected = "a " + std::string(util::facts_of(format).console_name) + " file";
    } else if (format == Format::original) {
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

// The file format of an activity that an ended run wrote but did not commit,
// for its row as the uninterrupted run makes it: the local file's kind, else
// what the original left in the folder tells (an archive's first member, an
// unpacked file's suffix). A GPX or TCX made from a download keeps no trace
// of its original: when the row shows the format, the original is asked for
// again, the one request of the ended run that was lost with it.
void note_resumed_format(const RunContext& run, const ActivityFile& activity, const fs::path& left) {
    if (activity.format_held == nullptr) return;
    if (const LocalOriginal* local = local_source(run, activity.id)) {
        *activity.format_held = local->extension;
        return;
    }
    if (run.format != Format::original) {
        if (!run.csv_filter.is_column_active("fileFormat")) return;
        const service::Route route = run.route();
        const std::string url = service::url_original(activity.id, route);
        note_format(download(Format::original, url, run.io.data_caller, activity.id, route),
                    activity.format_held);
        return;
    }
    const std::string suffix = util::ascii_lowered(left.extension().string());
    if (suffix == ".zip") {
        note_format(util::read_file(left.string()), activity.format_held);
    } else if (!suffix.empty()) {
        *activity.format_held = suffix.substr(1);
    }
}

// With --unzip, unpacks an original archive and removes it; an archive kept
// packed stays as the activity's data file. Gives true.
bool finish_unpacking(const fs::path& data_file, const fs::path& target, const std::string& activity_id,
                      const std::string& prefix, const std::string& desc, std::int64_t file_time,
                      const Args& args, Format format) {
    if (format != Format::original || !args.unzip) return true;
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

const LocalOriginal* local_source(const RunContext& run, const std::string& activity_id) {
    if (run.local == nullptr || run.format == Format::json) return nullptr;
    const auto found = run.local->find(activity_id);
    if (found == run.local->end()) return nullptr;
    const LocalOriginal& local = found->second;
    // A GPX or TCX is made from a FIT file, or is the uploaded file of its own
    // format; a GPX upload asked for as TCX is downloaded.
    if (run.format == Format::original || local.extension == "fit" ||
        local.extension == util::facts_of(run.format).name)
        return &local;
    return nullptr;
}

bool export_data_file(const RunContext& run, const ActivityFile& activity) {
    const Args& args = run.args;
    const std::string& activity_id = activity.id;
    const std::string& date_time = activity.date_time;
    const std::int64_t file_time = activity.file_time;
    const service::HttpCaller& data_caller = run.io.data_caller;
    const util::FileWriter& file_writer = run.io.file_writer;
    store::RunRecord& record = run.record;
    const service::Route route = run.route();
    const fs::path target =
        args.subdir ? store::resolve_path(args.directory, *args.subdir, date_time) : args.directory;
    std::error_code error;
    if (!fs::is_directory(target, error)) {
        fs::create_directories(target, error);
        if (error) throw OsError("cannot create the directory " + target.string() + ": " + error.message());
    }
    const std::string prefix = args.fileprefix > 0 ? store::file_name_prefix(date_time) : "";
    const Format format = run.format;
    const util::FormatFacts& facts = util::facts_of(format);
    const std::string url = url_of(format, activity_id, route);
    const std::string stem = prefix + "activity_" + activity_id;
    // A long description is cut so that the name fits the file system.
    const std::string desc = store::fitting_desc(stem, activity.desc, facts.suffix.size());
    const std::string base_name = stem + desc;
    const fs::path data_file = target / (base_name + std::string(facts.suffix));

    // A data file that an ended run wrote but did not commit is finished
    // now from what it left: unpacked when asked, then its row and record
    // entry. Any other file that is there is passed over.
    const bool resumed = record.unfinished(activity_id);
    if (is_file(data_file)) {
        if (resumed) {
            note_resumed_format(run, activity, data_file);
            return finish_unpacking(data_file, target, activity_id, prefix, desc, file_time, args, format);
        }
        if (!record.recorded(activity_id)) record.adopt(activity_id);
        log::debug("Data file for {} already exists", activity_id);
        util::print_line("\tData file already exists; skipping...");
        return false;
    }
    if (format == Format::original) {
        for (const char* unpacked : {".fit", ".gpx", ".tcx"}) {
            if (is_file(target / (base_name + unpacked))) {
                if (resumed) {
                    note_resumed_format(run, activity, target / (base_name + unpacked));
                    return true;
                }
                if (!record.recorded(activity_id)) record.adopt(activity_id);
                log::debug("Original data file for {} already exists", activity_id);
                util::print_line("\tOriginal data file already exists; skipping...");
                return false;
            }
        }
    }

    if (const LocalOriginal* local = local_source(run, activity_id)) {
        // Made from the file the person has, as the download would have made it.
        const std::string bytes = local->read();
        // The file's kind, as the download's archive names it in its member: a
        // bare GPX or TCX file tells original_format nothing.
        if (route == service::Route::key && activity.format_held != nullptr)
            *activity.format_held = local->extension;
        record.begin(activity_id);
        if (format == Format::original) {
            file_writer(
                data_file.string(),
                util::one_member_zip(activity_id + "_ACTIVITY." + local->extension, bytes, local->start),
                facts.mode, file_time);
            return finish_unpacking(data_file, target, activity_id, prefix, desc, file_time, args, format);
        }
        if (local->extension == "fit") {
            tracks::write_from_original(bytes, std::string(facts.name), activity.summary, activity_id,
                                        (target / base_name).string(), file_time, file_writer,
                                        run.io.piece_writer);
            return true;
        }
        file_writer(data_file.string(), bytes, facts.mode, file_time);
        return true;
    }
    if (route == service::Route::key && (format == Format::gpx || format == Format::tcx)) {
        // The key route's host makes no GPX or TCX: they are made from the original.
        const std::string original_url = service::url_original(activity_id, route);
        const std::string original =
            download(Format::original, original_url, data_caller, activity_id, route);
        // A web page in its place is no original to keep, under any name.
        require_asked_form(Format::original, original, activity_id, original_url);
        note_format(original, activity.format_held);
        record.begin(activity_id);
        tracks::write_from_original(original, std::string(facts.name), activity.summary, activity_id,
                                    (target / base_name).string(), file_time, file_writer,
                                    run.io.piece_writer);
        return true;
    }
    const std::string content =
        url.empty() ? activity.details : download(format, url, data_caller, activity_id, route);
    if (!url.empty()) require_asked_form(format, content, activity_id, url);
    if (route == service::Route::key && format == Format::original)
        note_format(content, activity.format_held);
    record.begin(activity_id);
    if (route == service::Route::key && format == Format::original && fit::is_fit_file(content)) {
        const fs::path fit_file = target / (base_name + ".fit");
        file_writer(fit_file.string(), content, facts.mode, file_time);
        return true;
    }
    file_writer(data_file.string(), content, facts.mode, file_time);
    return finish_unpacking(data_file, target, activity_id, prefix, desc, file_time, args, format);
}

}  // namespace kestrix::exporter
