/*
 * Checks that fetch_userstats asks for the user's profile first, takes the displayName from it for
 * the statistics URL, and sends the two texts to different writers. The profile goes to the
 * private writer and the statistics to the ordinary one.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "../fakes.hpp"
#include "catalogue/overview.hpp"
#include "service/http/endpoints.hpp"

namespace kestrix::catalogue {
namespace {

using fakes::FakeFiles;
using fakes::FakeService;
using fakes::WrittenFile;

TEST(FetchUserstats, TheProfileGoesToThePrivateWriterTheStatisticsToTheOrdinaryOne) {
    const std::string profile = R"({"displayName": "ann.example", "emailAddress": "ann@example.com"})";
    FakeService service;
    service.answers = {{service::url_user(), profile},
                       {service::url_userstats("ann.example"), R"({"userMetrics": []})"}};
    // The statistics are written at both levels, the profile only at verbosity 1. At verbosity 0
    // the profile is still requested, since the statistics URL needs its displayName.
    for (const int verbosity : {0, 1}) {
        Args args;
        args.directory = "export";
        args.verbosity = verbosity;
        FakeFiles files;
        FakeFiles private_files;
        testing::internal::CaptureStdout();
        fetch_userstats(args, service.caller(), files.writer(), private_files.writer());
        testing::internal::GetCapturedStdout();
        EXPECT_EQ(files.written, (std::vector<WrittenFile>{{"export/userstats.json", R"({"userMetrics": []})",
                                                            util::Mode::text, 0}}))
            << verbosity;
        const std::vector<WrittenFile> personal = {{"export/user.json", profile, util::Mode::text, 0}};
        EXPECT_EQ(private_files.written, verbosity > 0 ? personal : std::vector<WrittenFile>{}) << verbosity;
    }
}

}  // namespace
}  // namespace kestrix::catalogue
