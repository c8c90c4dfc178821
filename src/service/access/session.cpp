/*
 * Builds the process's one session on first use, with a password client that asks for MFA codes at
 * the terminal.
 */
#include "service/access/session.hpp"

#include "service/http/transport.hpp"
#include "util/terminal.hpp"

namespace kestrix::service {

Session::Session(const Settings& settings)
    : settings_(settings), auth_(settings, [] { return util::prompt_line("MFA code: "); }) {
    configure(handle_, settings_);
}

// A second call destroys the earlier key client and starts anew.
void Session::use_key(std::string key) { key_.emplace(settings_, std::move(key)); }

void Session::exchange_key() {
    if (key_) key_->exchange();
}

Session& data_session() {
    static Session session(settings());
    return session;
}

}  // namespace kestrix::service
