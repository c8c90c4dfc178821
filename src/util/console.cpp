#include "util/console.hpp"

#include <cstdio>
#include <string>

namespace kestrix::util {

namespace {

// What has been printed since the last line end.
std::string& open_text() {
    static std::string text;
    return text;
}

}  // namespace

void print(std::string_view text) {
    std::fwrite(text.data(), 1, text.size(), stdout);
    std::fflush(stdout);
    const auto line_end = text.rfind('\n');
    if (line_end == std::string_view::npos) {
        open_text() += text;
    } else {
        open_text() = text.substr(line_end + 1);
    }
}

void print_line(std::string_view text) {
    std::fwrite(text.data(), 1, text.size(), stdout);
    std::fputc('\n', stdout);
    std::fflush(stdout);
    open_text().clear();
}

std::string_view open_line() { return open_text(); }

}  // namespace kestrix::util
