#include "service/session.hpp"

#include "service/transport.hpp"
#include "util/terminal.hpp"

namespace kestrix::service {

Session::Session(const Settings& settings)
    : settings_(settings), auth_(settings, [] { return util::prompt_line("MFA code: "); }) {
    configure(handle_, settings_);
}

Session& data_session() {
    static Session session(settings());
    return session;
}

}  // namespace kestrix::service
