#include "cli/help.hpp"

#include <sstream>
#include <vector>

#include "cli/manual.hpp"
#include "cli/options.hpp"

namespace kestrix::cli {

namespace {

constexpr std::size_t WIDTH = 78;        // lines stay inside an 80-column terminal
constexpr std::size_t HELP_COLUMN = 24;  // where the help texts start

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
        case OptionKind::value:
            return "[" + name + " " + std::string(option.placeholder) + "]";
        case OptionKind::optional_value:
            return "[" + name + " [" + std::string(option.placeholder) + "]]";
        default:
            return "[" + name + "]";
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

// One entry of a list: the name, then its text in the help column.
std::string listed(const std::string& call, std::string_view text) {
    std::string out = call;
    if (call.size() + 2 <= HELP_COLUMN) {
        out.append(HELP_COLUMN - call.size(), ' ');
    } else {
        out += '\n';
        out.append(HELP_COLUMN, ' ');
    }
    return out + fill(words_of(text), HELP_COLUMN, HELP_COLUMN, WIDTH) + "\n";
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

std::string full_usage_text(std::string_view prog) {
    const std::string head = "usage: " + std::string(prog) + " ";
    std::vector<std::string> items;
    for (const auto& option : options()) items.push_back(usage_item(option));
    return head + fill(items, head.size(), head.size(), WIDTH) + "\n";
}

std::string help_text(std::string_view prog, std::string_view config_note) {
    std::string out = full_usage_text(prog) + "\nKestrix\n\n";
    out += fill(words_of(description()), 0, 0, WIDTH) + "\n";
    for (const Group group :
         {Group::general, Group::ways_in, Group::what, Group::where, Group::politeness, Group::output}) {
        out += "\n" + std::string(group_heading(group)) + ":\n";
        for (const auto& option : options()) {
            if (option.group == group) out += listed("  " + invocation(option), option.help);
        }
    }
    out += "\nenvironment:\n";
    for (const auto& entry : environment_variables()) {
        out += listed("  " + std::string(entry.name), entry.text);
    }
    out += "\nstate folder:\n  " + fill(words_of(state_folder_text()), 2, 2, WIDTH) + "\n";
    // The path stays on one line, to be copied whole.
    if (!config_note.empty()) out += "\nconfig file:\n  " + std::string(config_note) + "\n";
    out += "\nexit statuses:\n";
    for (const auto& entry : exit_statuses()) out += listed("  " + std::string(entry.name), entry.text);
    return out;
}

}  // namespace kestrix::cli
