#include "app/external.hpp"

#include "util/console.hpp"
#include "util/process.hpp"

namespace kestrix::app {

std::vector<std::string> external_program_arguments(const Args& args, const std::string& csv_path) {
    return {"--" + args.args.value_or(""), csv_path};
}

void open_csv_output(const Args& args, const std::string& csv_path) {
    if (!args.external || args.external->empty()) return;
    util::print_line("Open CSV output.");
    util::print_line(csv_path);
    util::run_program(*args.external, external_program_arguments(args, csv_path));
}

}  // namespace kestrix::app
