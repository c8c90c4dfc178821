#include "service/access/prompts.hpp"

#include "util/terminal.hpp"

namespace kestrix::service {

Prompts terminal_prompts() {
    return {[](std::string_view prompt) { return util::prompt_line(prompt); },
            [](std::string_view prompt) { return util::prompt_password(prompt); }};
}

}  // namespace kestrix::service
