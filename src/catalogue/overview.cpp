#include "catalogue/overview.hpp"

#include "service/http/document.hpp"
#include "service/http/endpoints.hpp"
#include "util/console.hpp"
#include "util/log.hpp"
#include "util/members.hpp"

namespace kestrix::catalogue {

namespace {

// Prints "Getting display name... Done. displayName=<name>" around the
// profile's request and gives the name.
std::string fetch_display_name(const Args& args, const std::string& profile_url,
                               const service::HttpCaller& http_caller,
                               const util::FileWriter& private_file_writer) {
    util::print("Getting display name...");
    log::info("Profile page {}", profile_url);
    const std::string profile = http_caller(profile_url);
    if (args.verbosity > 0) {
        private_file_writer(util::in_directory(args.directory, "user.json"), profile, util::Mode::text, 0);
    }
    std::string display_name =
        util::required_text(service::parse_document(profile, profile_url), "displayName");
    util::print_line(" Done. displayName=" + display_name);
    return display_name;
}

}  // namespace

void fetch_userstats(const Args& args, const service::HttpCaller& http_caller,
                     const util::FileWriter& file_writer, const util::FileWriter& private_file_writer) {
    const std::string display_name =
        fetch_display_name(args, service::url_user(), http_caller, private_file_writer);

    util::print("Fetching user stats...");
    const std::string stats_url = service::url_userstats(display_name);
    log::info("Userstats page {}", stats_url);
    const std::string stats = http_caller(stats_url);
    util::print_line(" Done.");
    file_writer(util::in_directory(args.directory, "userstats.json"), stats, util::Mode::text, 0);
}

void fetch_profile_settings(const Args& args, const service::HttpCaller& http_caller,
                            const util::FileWriter& private_file_writer) {
    fetch_display_name(args, service::url_profile_settings(), http_caller, private_file_writer);
    log::info("User statistics are not fetched: the Personal API does not serve them");
}

}  // namespace kestrix::catalogue
