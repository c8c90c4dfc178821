#pragma once
// The run's CSV writer. The column template decides which columns exist, in
// which order and under which header texts; the CSV record offers every value
// it knows and the filter keeps those of active columns.

#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "csv/csv_output.hpp"
#include "csv/properties.hpp"

namespace kestrix::csv {

// Whether making a CsvFilter logs the template's warnings (template_check):
// the run's filter does, a look at which columns are active need not.
enum class TemplateWarnings { logged, unlogged };

class CsvFilter {
public:
    // Reads the column template at template_path as UTF-8 (a byte-order mark
    // stays part of the first key, so that column matches no value). Writes
    // nothing to csv_file; logs a WARNING for each of template_warnings
    // unless told not to. Raises OsError when the template cannot be read and
    // Failure when it is not valid UTF-8. csv_file must outlive the filter.
    CsvFilter(CsvOutput& csv_file, const std::string& template_path,
              TemplateWarnings warnings = TemplateWarnings::logged);

    // Writes the record of the header texts, one per active column.
    void write_header();

    // Stores value for the column key name in the current row, replacing what
    // was stored under the same header text. Nothing or "" stores nothing, and
    // a key that the template does not list is ignored.
    void set_column(std::string_view name, std::optional<std::string_view> value);

    // Writes the current row, an empty field for every column without a
    // value, then starts an empty row. Raises OsError when the write fails.
    void write_row();

    // Forgets the values of the current row without writing it: a row left
    // half filled by a failed activity must not reach the next one's.
    void discard_row();

    // True when the template lists the column key name.
    bool is_column_active(std::string_view name) const;

    // Active column keys in template order, a repeated key appearing again.
    const std::vector<std::string>& csv_columns() const noexcept { return csv_columns_; }
    // Column key to header text; for a repeated key, the text of its later line.
    const Properties& csv_headers() const noexcept { return csv_headers_; }
    // The header text of each entry of csv_columns.
    const std::vector<std::string>& csv_field_names() const noexcept { return csv_field_names_; }

private:
    struct TextHash {
        using is_transparent = void;
        std::size_t operator()(std::string_view text) const noexcept {
            return std::hash<std::string_view>{}(text);
        }
    };

    CsvOutput& csv_file_;
    std::vector<std::string> csv_columns_;
    Properties csv_headers_;
    std::vector<std::string> csv_field_names_;
    // The current row maps header texts to values; it is kept as one slot per
    // distinct header text, so columns sharing a text share the slot.
    std::vector<std::string> current_row_;
    std::vector<std::size_t> field_slots_;
    std::unordered_map<std::string, std::size_t, TextHash, std::equal_to<>> column_slots_;
    std::vector<std::string_view> fields_;  // reused for every record
    std::string record_;                    // reused for every record
};

}  // namespace kestrix::csv
