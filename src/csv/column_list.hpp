#pragma once
// The list of every column the CSV record can fill, as --list-columns prints
// it.

#include <string>

namespace kestrix::csv {

// Every entry of COLUMNS in its order, written as a column template: a
// comment line with what the column holds, then "key=header" with its default
// header. A few comment lines at the start say how to use it, so the whole
// text read as a template gives every column under its default header.
std::string column_list_text();

}  // namespace kestrix::csv
