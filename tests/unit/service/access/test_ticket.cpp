/*
 * Checks how pasted text becomes a ticket plus the service address belonging to it. browser_ticket
 * takes the text and a fallback address, returning both parts together. Accepted inputs run
 * through one table, refused inputs through a second that pins the exact ValueError text, and
 * mobile_service_url is tested apart since its result serves as the fallback.
 */
#include <gtest/gtest.h>

#include "service/access/ticket.hpp"
#include "util/errors.hpp"

namespace kestrix::service {
namespace {

// Handed to browser_ticket as the fallback, so it comes back as service_url when the input is a
// bare ticket with no address of its own.
const char* const MOBILE = "https://mobile.integration.garmin.com/gcm/android";

TEST(MobileServiceUrl, TakesTheDomain) {
    EXPECT_EQ(mobile_service_url("garmin.com"), MOBILE);
    EXPECT_EQ(mobile_service_url("garmin.cn"), "https://mobile.integration.garmin.cn/gcm/android");
}

struct TicketCase {
    std::string given;
    std::string ticket;
    std::string service_url;
};

// Only the ticket parameter and the fragment leave the address: "?a=1&ticket=ST-7-y-cas&b=2#top"
// becomes "?a=1&b=2". If nothing else is in the query, the "?" goes too, while escapes such as %3A
// stay as they were given.
TEST(BrowserTicket, BareTicketOrTheAddressThatCarriesIt) {
    const std::vector<TicketCase> cases = {
        {"ST-0000001-AbC_d.e-cas", "ST-0000001-AbC_d.e-cas", MOBILE},
        {"  ST-42-x-cas\n", "ST-42-x-cas", MOBILE},
        {"https://mobile.integration.garmin.com/gcm/android?ticket=ST-7-y-cas", "ST-7-y-cas", MOBILE},
        {"https://sso.garmin.com/sso/embed?a=1&ticket=ST-7-y-cas&b=2#top", "ST-7-y-cas",
         "https://sso.garmin.com/sso/embed?a=1&b=2"},
        {"https://connect.garmin.com/modern/?ticket=ST-7-y-cas&", "ST-7-y-cas",
         "https://connect.garmin.com/modern/"},
        {"https://127.0.0.1:8443?ticket=ST-7", "ST-7", "https://127.0.0.1:8443"},
        {"https://host/p?service=https%3A%2F%2Fx&ticket=ST-7", "ST-7",
         "https://host/p?service=https%3A%2F%2Fx"},
    };
    for (const auto& c : cases) {
        const BrowserTicket got = browser_ticket(c.given, MOBILE);
        EXPECT_EQ(got.ticket, c.ticket) << c.given;
        EXPECT_EQ(got.service_url, c.service_url) << c.given;
    }
}

struct RejectedCase {
    std::string given;
    std::string message;
};

// A ticket in the fragment does not count, and two tickets are refused rather than one being
// picked.
TEST(BrowserTicket, RejectsWhatCarriesNoUsableTicketWithoutQuotingIt) {
    const std::string generic =
        "give the ticket that begins with ST- or the whole https address that carries ticket=ST-...";
    const std::vector<RejectedCase> cases = {
        {"", generic},
        {"ST-", generic},
        {"ST-12 34", generic},
        {"st-1234", generic},
        {"TGT-1234-cas", generic},
        {"ticket=ST-1234", generic},
        {"http://host/p?ticket=ST-1234", "the address is not https://"},
        {"https:///p?ticket=ST-1234", "the address names no host"},
        {"https://host/p", "the address carries no ticket=ST-... parameter"},
        {"https://host/p?service=x", "the address carries no ticket=ST-... parameter"},
        {"https://host/p#ticket=ST-1234", "the address carries no ticket=ST-... parameter"},
        {"https://host/p?ticket=ST-1234&ticket=ST-5678", "the address carries more than one ticket"},
        {"https://host/p?ticket=1234", "the address's ticket parameter holds no ST-... ticket"},
        {"https://host/p?ticket=ST-12%2034", "the address's ticket parameter holds no ST-... ticket"},
        {"https://host/p?ticket=ST-12 34", "the address holds blanks or characters that no web address has"},
    };
    for (const auto& c : cases) {
        try {
            browser_ticket(c.given, MOBILE);
            // ADD_FAILURE does not leave the function, so the remaining cases still run.
            ADD_FAILURE() << "accepted " << c.given;
        } catch (const ValueError& e) {
            EXPECT_EQ(std::string(e.what()), c.message) << c.given;
            EXPECT_EQ(std::string(e.what()).find("1234"), std::string::npos) << c.given;
        }
    }
}

}  // namespace
}  // namespace kestrix::service
