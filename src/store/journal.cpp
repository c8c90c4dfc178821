#include "store/journal.hpp"

#include <algorithm>
#include <limits>

#include <fmt/format.h>

#include "util/number_text.hpp"

namespace kestrix::store {

namespace {

constexpr std::string_view CSV_LINE = "csv ";

// The number written as text, when it is one of 0 or more in its own form
// and within range (the parser clamps what is beyond it).
std::optional<long long> own_number(std::string_view text) {
    const std::optional<long long> number = util::parse_whole_number(text);
    if (!number || *number < 0 || *number == std::numeric_limits<long long>::max()) return std::nullopt;
    if (std::to_string(*number) != text) return std::nullopt;
    return number;
}

}  // namespace

bool journal_id(std::string_view id) {
    return own_number(id).has_value();
}

std::optional<Journal> parse_journal(std::string_view text, std::string& why) {
    Journal journal;
    bool sized = false;
    for (int number = 1; !text.empty(); ++number) {
        const auto end = text.find('\n');
        if (end == std::string_view::npos) break;
        const std::string_view line = text.substr(0, end);
        text.remove_prefix(end + 1);
        if (line.starts_with(CSV_LINE)) {
            const std::optional<long long> size = own_number(line.substr(CSV_LINE.size()));
            if (!size || sized) {
                why = fmt::format("line {} is no CSV size, or a second one", number);
                return std::nullopt;
            }
            journal.csv_size = *size;
            sized = true;
        } else if (!journal_id(line)) {
            why = fmt::format("line {} is no activity id", number);
            return std::nullopt;
        } else if (std::find(journal.ids.begin(), journal.ids.end(), line) == journal.ids.end()) {
            journal.ids.emplace_back(line);
        }
    }
    return journal;
}

std::string journal_text(const Journal& journal) {
    std::string text;
    if (journal.csv_size >= 0) text += std::string(CSV_LINE) + std::to_string(journal.csv_size) + "\n";
    for (const std::string& id : journal.ids) text += id + "\n";
    return text;
}

}  // namespace kestrix::store
