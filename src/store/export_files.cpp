#include "store/export_files.hpp"

#include <filesystem>
#include <system_error>

#include <unistd.h>

#include "store/filtering.hpp"
#include "util/durable_file.hpp"
#include "util/leftovers.hpp"

namespace kestrix::store {

ExportFiles::ExportFiles(const FolderLock& lock, const std::string& csv_path,
                         const std::string& template_path)
    : csv_file_(-1, csv_path),
      filter_(csv_file_, template_path),
      journal_(opened(lock, csv_path)),
      record_(lock.directory(), journal_.io(), csv_file_.fd()) {}

const FolderLock& ExportFiles::opened(const FolderLock& lock, const std::string& csv_path) {
    std::error_code error;
    const bool csv_existed = std::filesystem::is_regular_file(csv_path, error);
    const bool csv_missing = !std::filesystem::exists(std::filesystem::symlink_status(csv_path, error));
    if (csv_missing) {
        ::close(util::replace_durably(csv_path, csv::csv_record(filter_.csv_field_names()), 0666,
                                      util::real_syncs()));
    }
    csv_file_ = csv::CsvOutput::append_to(csv_path);
    if (!csv_existed && !csv_missing) filter_.write_header();
    set_aside_unusable_record(lock.directory());
    util::remove_leftover_temporaries(lock.directory());
    return lock;
}

}  // namespace kestrix::store
