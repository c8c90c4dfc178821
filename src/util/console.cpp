#include "util/console.hpp"

#include <cstdio>
#include <string>
#include <vector>

#include <sys/ioctl.h>
#include <unistd.h>

namespace kestrix::util {

namespace {

constexpr std::string_view CLEAR_LINE = "\r\x1b[K";  // to the line's start, then erase it

// Standard output is one per process, and so is what it shows.
struct Screen {
    std::string open;    // what has been printed since the last line end
    std::string status;  // the status line; "" when there is none
    bool status_hidden = false;
    bool quiet = false;
    bool anyway_to_stderr = false;
};

Screen& screen() {
    static Screen shown;
    return shown;
}

void write_out(std::string_view text) {
    std::fwrite(text.data(), 1, text.size(), stdout);
    std::fflush(stdout);
}

// The status line stands on the last line while no progress line is open.
bool status_drawn() {
    const Screen& s = screen();
    return !s.status.empty() && !s.status_hidden && s.open.empty();
}

std::string status_text() {
    return fit_to_width(screen().status, terminal_columns().value_or(80));
}

void put(std::string_view text, bool anyway) {
    Screen& s = screen();
    if (anyway && s.anyway_to_stderr) {
        std::fwrite(text.data(), 1, text.size(), stderr);
        std::fflush(stderr);
        return;
    }
    std::string out;
    if (status_drawn()) out += CLEAR_LINE;
    out += text;
    const auto line_end = text.rfind('\n');
    if (line_end == std::string_view::npos) {
        s.open += text;
    } else {
        s.open = text.substr(line_end + 1);
    }
    if (status_drawn()) out += status_text();
    if (anyway || !s.quiet) write_out(out);
}

}  // namespace

void print(std::string_view text) {
    put(text, false);
}

void print_line(std::string_view text) {
    put(std::string(text) + "\n", false);
}

void print_anyway(std::string_view text) {
    put(text, true);
}

std::string_view open_line() {
    return screen().open;
}

void set_quiet(bool quiet) {
    screen().quiet = quiet;
}

void set_anyway_to_standard_error(bool to_standard_error) {
    screen().anyway_to_stderr = to_standard_error;
}

bool is_quiet() {
    return screen().quiet;
}

void show_status_line(std::string_view text) {
    const bool was_drawn = status_drawn();
    screen().status = text;
    if (!was_drawn && !status_drawn()) return;
    write_out(std::string(CLEAR_LINE) + (status_drawn() ? status_text() : ""));
}

void hide_status_line() {
    if (!status_drawn()) return;
    write_out(CLEAR_LINE);
    screen().status_hidden = true;
}

void restore_status_line() {
    if (!screen().status_hidden) return;
    screen().status_hidden = false;
    if (status_drawn()) write_out(status_text());
}

std::optional<std::size_t> terminal_columns() {
    winsize size{};
    if (::ioctl(STDOUT_FILENO, TIOCGWINSZ, &size) != 0 || size.ws_col == 0) return std::nullopt;
    return size.ws_col;
}

std::string fit_to_width(std::string_view text, std::size_t columns, Keep keep) {
    std::vector<std::size_t> starts;  // where each character begins
    for (std::size_t at = 0; at < text.size(); ++at) {
        if ((static_cast<unsigned char>(text[at]) & 0xC0) != 0x80) starts.push_back(at);
    }
    const std::size_t room = columns > 0 ? columns - 1 : 0;
    if (starts.size() <= room) return std::string(text);
    if (keep == Keep::start) return std::string(text.substr(0, room == 0 ? 0 : starts[room]));
    if (room <= 1) return room == 1 ? "…" : "";
    return "…" + std::string(text.substr(starts[starts.size() - (room - 1)]));
}

}  // namespace kestrix::util
