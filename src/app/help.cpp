#include "app/help.hpp"

#include <sstream>
#include <vector>

#include "app/options.hpp"

namespace kestrix::app {

namespace {

constexpr std::size_t WIDTH = 78;          // lines stay inside an 80-column terminal
constexpr std::size_t HELP_COLUMN = 24;    // where the help texts start

std::vector<std::string> words_of(std::string_view text) {
    std::vector<std::string> words;
    std::istringstream in{std::string(text)};
    for (std::string word; in >> word;) words.push_back(word);
    return words;
}

// Fills words into lines of at most `width` characters, the first starting
// after `first_indent` characters already on the line, the others indented.
std::string fill(const std::vector<std::string>& words, std::size_t first_indent, std::size_t indent,
                 std::size_t width) {
    std::string out;
    std::size_t column = first_indent;
    bool line_empty = true;
    for (const auto& word : words) {
        if (!line_empty && column + 1 + word.size() > width) {
            out += '\n';
            out.append(indent, ' ');
            column = indent;
            line_empty = true;
        }
        if (!line_empty) {
            out += ' ';
            ++column;
        }
        out += word;
        column += word.size();
        line_empty = false;
    }
    return out;
}

std::string usage_item(const Option& option) {
    const std::string name(option.short_name.empty() ? option.long_name : option.short_name);
    switch (option.kind) {
        case OptionKind::value: return "[" + name + " " + std::string(option.placeholder) + "]";
        case OptionKind::optional_value:
            return "[" + name + " [" + std::string(option.placeholder) + "]]";
        default: return "[" + name + "]";
    }
}

std::string invocation(const Option& option) {
    std::string value;
    if (option.kind == OptionKind::value) value = " " + std::string(option.placeholder);
    if (option.kind == OptionKind::optional_value) value = " [" + std::string(option.placeholder) + "]";
    std::string out;
    if (!option.short_name.empty()) out += std::string(option.short_name) + value + ", ";
    out += std::string(option.long_name) + value;
    return out;
}

}  // namespace

std::string usage_text(std::string_view prog) {
    const std::string head = "usage: " + std::string(prog) + " ";
    std::vector<std::string> items;
    for (const auto& option : options()) {
        if (option.added == Added::originally) items.push_back(usage_item(option));
    }
    return head + fill(items, head.size(), head.size(), WIDTH) + "\n";
}

std::string help_text(std::string_view prog) {
    std::string out = usage_text(prog) + "\nKestrix\n\noptions:\n";
    for (const auto& option : options()) {
        const std::string call = "  " + invocation(option);
        out += call;
        if (call.size() + 2 <= HELP_COLUMN) {
            out.append(HELP_COLUMN - call.size(), ' ');
        } else {
            out += '\n';
            out.append(HELP_COLUMN, ' ');
        }
        out += fill(words_of(option.help), HELP_COLUMN, HELP_COLUMN, WIDTH) + "\n";
    }
    return out;
}

}  // namespace kestrix::app
