#pragma once
// The journal's text: what a run has begun since it last wrote the download
// record, so that the next run can finish it after a kill or a power cut.

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace kestrix::store {

// "csv <size>" (the CSV file's size at the last record write) and one line
// per activity id, each with its line end.
struct Journal {
    long long csv_size = -1;  // -1: no size known
    std::vector<std::string> ids;
};

// True for an id that the journal can name and read back: a whole number of
// 0 or more in its own text (no sign, no leading zero).
bool journal_id(std::string_view id);

// The journal that text holds. A last line without its line end was cut short
// by a kill and is left out (an id cut short would name another activity);
// an id named twice counts once. Nothing, with `why` saying which line, when
// a whole line is neither one CSV size nor a journal id: such a text was not
// written by a run, and no part of it can be trusted.
std::optional<Journal> parse_journal(std::string_view text, std::string& why);

std::string journal_text(const Journal& journal);

}  // namespace kestrix::store
