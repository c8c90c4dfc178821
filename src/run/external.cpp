#include "run/external.hpp"

#include "util/console.hpp"
#include "util/process.hpp"

namespace kestrix::run {

namespace {

// The secrets that the environment may hand this program; the external
// program needs none of them.
const std::vector<std::string> WITHHELD_VARIABLES = {"KESTRIX_API_KEY", "KESTRIX_TICKET"};

}  // namespace

std::vector<std::string> external_program_arguments(const Args& args, const std::string& csv_path) {
    return {"--" + args.args.value_or(""), csv_path};
}

void open_csv_output(const Args& args, const std::string& csv_path) {
    if (!args.external || args.external->empty()) return;
    util::print_line("Open CSV output.");
    util::print_line(csv_path);
    // With --json, standard output carries the JSON lines only.
    util::run_program(*args.external, external_program_arguments(args, csv_path), WITHHELD_VARIABLES,
                      args.json);
}

}  // namespace kestrix::run
