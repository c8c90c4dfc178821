#pragma once
// The run-wide parts that export_data_file reads none of but its context
// holds: empty type-name tables, a device cache, and a CSV writer over a
// one-column template (in a folder of its own) that writes to no file.

#include <filesystem>
#include <fstream>
#include <string>

#include "../temp_folder.hpp"
#include "csv/csv_filter.hpp"
#include "csv/csv_output.hpp"
#include "csv/properties.hpp"
#include "export/run_context.hpp"
#include "store/run_record.hpp"
#include "util/args.hpp"

namespace kestrix::testing_support {

class DataFileRun {
public:
    // The template lies in a folder of its own, away from the export folder.
    DataFileRun() : template_path_(write_template(folder_.path())), filter_(no_file_, template_path_) {}

    exporter::RunContext context(const Args& args, const exporter::Io& io, store::RunRecord& record) {
        return {args, io, types_, types_, devices_, filter_, record};
    }

private:
    static std::string write_template(const std::filesystem::path& folder) {
        const std::filesystem::path path = folder / "data-file-run.properties";
        std::ofstream(path, std::ios::binary) << "id=Id\n";
        return path.string();
    }

    const TempFolder folder_{"data-file-run"};
    std::string template_path_;
    csv::Properties types_;
    exporter::DeviceCache devices_;
    csv::CsvOutput no_file_{-1, ""};
    csv::CsvFilter filter_;
};

}  // namespace kestrix::testing_support
