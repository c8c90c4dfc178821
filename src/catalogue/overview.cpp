#include "catalogue/overview.hpp"

#include "service/document.hpp"
#include "service/endpoints.hpp"
#include "service/http.hpp"
#include "util/console.hpp"
#include "util/files.hpp"
#include "util/log.hpp"
#include "util/members.hpp"

namespace kestrix::catalogue {

void fetch_userstats(const Args& args) {
    util::print("Getting display name...");
    const std::string profile_url = service::url_user();
    log::info("Profile page {}", profile_url);
    const std::string profile = service::http_req_as_string(profile_url);
    if (args.verbosity > 0) {
        util::write_to_file(util::in_directory(args.directory, "user.json"), profile, util::Mode::text, 0);
    }
    const std::string display_name =
        util::required_text(service::parse_document(profile, profile_url), "displayName");
    util::print_line(" Done. displayName=" + display_name);

    util::print("Fetching user stats...");
    const std::string stats_url = service::url_userstats(display_name);
    log::info("Userstats page {}", stats_url);
    const std::string stats = service::http_req_as_string(stats_url);
    util::print_line(" Done.");
    util::write_to_file(util::in_directory(args.directory, "userstats.json"), stats, util::Mode::text, 0);
}

}  // namespace kestrix::catalogue
