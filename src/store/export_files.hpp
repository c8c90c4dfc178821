#pragma once
// The files a run writes into the export folder it holds, kept together so
// that one room owns each activity's commit: the CSV file and its writer, the
// journal beside the lock, and the record held by the run, which cuts the CSV
// file back to its last commit after a kill.

#include <string>

#include "csv/csv_filter.hpp"
#include "csv/csv_output.hpp"
#include "store/folder_lock.hpp"
#include "store/journal_file.hpp"
#include "store/run_record.hpp"

namespace kestrix::store {

class ExportFiles {
public:
    // Reads the column template at template_path before the CSV file is
    // touched, so that a template that cannot be read leaves no empty CSV file
    // that a later run would take for one with a header. Then opens csv_path
    // for appending: a new CSV file appears with its header whole (written
    // durably), so that a run stopped before the header, or a power cut after
    // it, leaves no headless file for the next run to append to; a regular
    // file that is there is appended to as it is; anything else at the path
    // is left to the opening, which refuses a link, and gets the header. Then sets an unusable record aside,
    // removes the temporary files a killed run left, and reads the journal an
    // ended run left beside `lock` and the record (RunRecord). Raises OsError,
    // and Failure for a template or a record that is not UTF-8.
    ExportFiles(const FolderLock& lock, const std::string& csv_path, const std::string& template_path);
    ExportFiles(const ExportFiles&) = delete;
    ExportFiles& operator=(const ExportFiles&) = delete;

    csv::CsvFilter& csv_filter() noexcept { return filter_; }
    RunRecord& record() noexcept { return record_; }
    // Closes the CSV file; raises OsError when closing reports a late write
    // error.
    void close_csv() { csv_file_.close(); }

private:
    const FolderLock& opened(const FolderLock& lock, const std::string& csv_path);

    csv::CsvOutput csv_file_;
    csv::CsvFilter filter_;
    JournalFile journal_;
    RunRecord record_;
};

}  // namespace kestrix::store
