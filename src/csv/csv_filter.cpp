#include "csv/csv_filter.hpp"

#include "csv/template_check.hpp"
#include "util/files.hpp"
#include "util/log.hpp"

namespace kestrix::csv {

CsvFilter::CsvFilter(CsvOutput& csv_file, const std::string& template_path, TemplateWarnings warnings)
    : csv_file_(csv_file) {
    const std::string text =
        util::read_small_file(template_path, util::MAX_GIVEN_FILE_BYTES, "The column template");
    util::require_utf8(text, "The column template " + template_path);
    if (warnings == TemplateWarnings::logged) {
        for (const std::string& warning : template_warnings(text, template_path)) log::warning("{}", warning);
    }
    csv_headers_ = load_properties(text, "=", "#", &csv_columns_);

    std::unordered_map<std::string_view, std::size_t> header_slots;
    for (const auto& column : csv_columns_) {
        const std::string& header = csv_headers_.at(column);
        const auto [slot, added] = header_slots.try_emplace(header, header_slots.size());
        csv_field_names_.push_back(header);
        field_slots_.push_back(slot->second);
        column_slots_.try_emplace(column, slot->second);
    }
    current_row_.resize(header_slots.size());
    fields_.resize(csv_field_names_.size());
}

void CsvFilter::write_header() {
    record_.clear();
    append_csv_record(record_, csv_field_names_);
    csv_file_.write(record_);
}

void CsvFilter::set_column(std::string_view name, std::optional<std::string_view> value) {
    if (!value || value->empty()) return;
    const auto found = column_slots_.find(name);
    if (found == column_slots_.end()) return;
    current_row_[found->second].assign(*value);
}

void CsvFilter::write_row() {
    // fields_ holds views into current_row_, so the record must be built before discard_row clears
    // the values.
    for (std::size_t i = 0; i < fields_.size(); ++i) fields_[i] = current_row_[field_slots_[i]];
    record_.clear();
    append_csv_record(record_, fields_);
    csv_file_.write(record_);
    discard_row();
}

void CsvFilter::discard_row() {
    for (auto& value : current_row_) value.clear();
}

bool CsvFilter::is_column_active(std::string_view name) const {
    return column_slots_.contains(name);
}

}  // namespace kestrix::csv
