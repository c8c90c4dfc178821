#include "catalogue/overview.hpp"

#include "service/document.hpp"
#include "service/endpoints.hpp"
#include "util/console.hpp"
#include "util/log.hpp"
#include "util/members.hpp"

namespace kestrix::catalogue {

void fetch_userstats(const Args& args, const service::HttpCaller& http_caller,
                     const util::FileWriter& file_writer, const util::FileWriter& private_file_writer) {
    util::print("Getting display name...");
    const std::string profile_url = service::url_user();
    log::info("Profile page {}", profile_url);
    const std::string profile = http_caller(profile_url);
    if (args.verbosity > 0) {
        private_file_writer(util::in_directory(args.directory, "user.json"), profile, util::Mode::text, 0);
    }
    const std::string display_name =
        util::required_text(service::parse_document(profile, profile_url), "displayName");
    util::print_line(" Done. displayName=" + display_name);

    util::print("Fetching user stats...");
    const std::string stats_url = service::url_userstats(display_name);
    log::info("Userstats page {}", stats_url);
    const std::string stats = http_caller(stats_url);
    util::print_line(" Done.");
    file_writer(util::in_directory(args.directory, "userstats.json"), stats, util::Mode::text, 0);
}

}  // namespace kestrix::catalogue
