#include "csv/column_list.hpp"

#include <fmt/format.h>

#include "csv/csv_record.hpp"

namespace kestrix::csv {

std::string column_list_text() {
    std::string out =
        "# Every column of activities.csv: a comment line saying what the column holds, then its key\n"
        "# and its default header. This text is a column template itself: keep the lines you want,\n"
        "# in the order you want, change the headers after \"=\", and give the file with -t.\n";
    for (const Column& column : COLUMNS)
        out += fmt::format("# {}\n{}={}\n", column.meaning, column.key, column.header);
    return out;
}

}  // namespace kestrix::csv
