// Writes the man page and the shell completions into the folder named by the
// only argument; the build runs it, and `make install` installs what it wrote.

#include <cstdio>
#include <exception>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "cli/manual.hpp"
#include "csv/csv_record.hpp"

int main(int argc, char** argv) {
    if (argc != 2) {
        std::fprintf(stderr, "usage: %s FOLDER\n", argv[0]);
        return 2;
    }
    const std::filesystem::path folder(argv[1]);
    std::vector<kestrix::cli::ColumnEntry> columns;
    columns.reserve(kestrix::csv::COLUMNS.size());
    for (const auto& column : kestrix::csv::COLUMNS)
        columns.push_back({column.key, column.header, column.meaning});
    const std::pair<const char*, std::string> files[] = {
        {"kestrix.1", kestrix::cli::man_page("kestrix", columns)},
        {"kestrix.bash", kestrix::cli::bash_completion("kestrix")},
        {"_kestrix", kestrix::cli::zsh_completion("kestrix")},
    };
    try {
        std::filesystem::create_directories(folder);
        for (const auto& [name, text] : files) {
            std::ofstream out(folder / name, std::ios::binary);
            out << text;
            if (!out.flush()) throw std::runtime_error(std::string("cannot write ") + name);
        }
    } catch (const std::exception& failure) {
        std::fprintf(stderr, "%s: %s\n", argv[0], failure.what());
        return 1;
    }
    return 0;
}
