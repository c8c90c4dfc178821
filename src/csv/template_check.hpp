#pragma once
// What a column template may hold without meaning to: a key that no column
// has, a line without "=", no column at all. The template is read as always;
// these only say so.

#include <string>
#include <string_view>
#include <vector>

namespace kestrix::csv {

// One warning text for each of these in the template text read from path, in
// line order, each naming the file and the line: a key that is no column key
// of COLUMNS (also the first key of a text that begins with a byte-order
// mark, and an empty key), a line without "=" (its column's header is
// empty), and a template without any column (naming the file alone). Empty
// for a template without any of them.
std::vector<std::string> template_warnings(std::string_view text, std::string_view path);

}  // namespace kestrix::csv
