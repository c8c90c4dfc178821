#pragma once
// The questions a sign-in may ask the person: the user name, the password and
// a second factor's code. The driver gives the run's Access the terminal's;
// through it a data request whose token is refused may ask them too.

#include <functional>
#include <string>
#include <string_view>

namespace kestrix::service {

struct Prompts {
    // Writes the prompt and reads one line ("Username: ", "MFA code: ").
    std::function<std::string(std::string_view prompt)> line;
    // The same without echo ("Password: ").
    std::function<std::string(std::string_view prompt)> password;
};

// util::prompt_line and util::prompt_password, on the terminal.
Prompts terminal_prompts();

}  // namespace kestrix::service
