/*
 * Checks how requests and their failures are put into words. headers_text renders headers with
 * secret values replaced, while HttpError carries status, reason and headers and can be extended
 * with what was being fetched. fetch_naming ties these together by calling an HttpCaller and
 * enriching only an HttpError on its way out; answers and other failures pass through unchanged.
 */
#include <gtest/gtest.h>

#include "service/http/request.hpp"
#include "service/http/transport.hpp"

namespace kestrix::service {
namespace {

TEST(HeadersText, OneLinePerHeaderThenAnEmptyLine) {
    EXPECT_EQ(headers_text({{"Content-Type", "application/json"}, {"Content-Length", "2"}}),
              "Content-Type: application/json\nContent-Length: 2\n\n");
    // The closing empty line is written even when there are no headers.
    EXPECT_EQ(headers_text({}), "\n");
}

// For Set-Cookie just the cookie's name survives, and attributes such as Path are dropped with the
// value. Cookie keeps the name of each pair. Authorization loses its whole value, scheme included.
// Header names match in any case but are printed as given.
TEST(HeadersText, SecretsAreRedactedNamesKept) {
    EXPECT_EQ(headers_text({{"Set-Cookie", "SESSION=abc123; Path=/; Secure; HttpOnly"}}),
              "Set-Cookie: SESSION=<redacted>\n\n");
    EXPECT_EQ(headers_text({{"set-cookie", "GARMIN-SSO=1"}, {"Set-Cookie", "novalue"}}),
              "set-cookie: GARMIN-SSO=<redacted>\nSet-Cookie: novalue=<redacted>\n\n");
    EXPECT_EQ(headers_text({{"Cookie", "a=1; b=2"}}), "Cookie: a=<redacted>; b=<redacted>\n\n");
    // A cookie text without "=" is taken as a name, as "novalue" above shows.
    EXPECT_EQ(headers_text({{"Authorization", "Bearer eyJ..."}, {"Proxy-Authorization", "Basic x"}}),
              "Authorization: <redacted>\nProxy-Authorization: <redacted>\n\n");
    EXPECT_EQ(headers_text({{"X-CSRF-Token", "t"}}), "X-CSRF-Token: <redacted>\n\n");
}

TEST(HttpError, TextNamesStatusAndReason) {
    const HttpError error(404, "Not Found", {{"A", "b"}});
    EXPECT_STREQ(error.what(), "HTTP Error 404: Not Found");
    EXPECT_EQ(error.status(), 404);
    EXPECT_EQ(error.headers().size(), 1U);
}

// A numeric Retry-After is given the unit "s", while a date is repeated as it stands. Without the
// header the bracketed part is left out.
TEST(HttpError, WhileFetchingNamesTheRequestTheWaitAndTheWayOn) {
    struct Case {
        Headers headers;
        std::string expected;
    };
    const std::string on =
        ". Run the same command again later to resume: activities already exported are skipped.";
    const std::vector<Case> cases = {
        {{}, "HTTP Error 503: Service Unavailable, fetching the details of activity 123" + on},
        {{{"retry-after", "120"}},
         "HTTP Error 503: Service Unavailable, fetching the details of activity 123 (the service asks to "
         "retry "
         "after 120 s)" +
             on},
        {{{"Retry-After", "Wed, 21 Oct 2026 07:28:00 GMT"}},
         "HTTP Error 503: Service Unavailable, fetching the details of activity 123 (the service asks to "
         "retry "
         "after Wed, 21 Oct 2026 07:28:00 GMT)" +
             on},
    };
    for (const auto& c : cases) {
        const HttpError named =
            HttpError(503, "Service Unavailable", c.headers).while_fetching("the details of activity 123");
        // The message alone changes; status, reason and headers must survive so that callers can
        // still decide by them.
        EXPECT_EQ(named.what(), c.expected);
        EXPECT_EQ(named.status(), 503);
        EXPECT_EQ(named.reason(), "Service Unavailable");
        EXPECT_EQ(named.headers(), c.headers);
    }
}

TEST(FetchNaming, AddsWhatWasFetchedToAnHttpErrorOnly) {
    // The return type has to be spelled out: a lambda that only throws would otherwise be deduced
    // to return void.
    const HttpCaller refused = [](const std::string&) -> std::string {
        throw HttpError(429, "Too Many Requests", {});
    };
    try {
        fetch_naming(refused, "https://x/list", "the activity list 1..20");
        ADD_FAILURE() << "no failure";
    } catch (const HttpError& error) {
        EXPECT_EQ(error.status(), 429);
        EXPECT_TRUE(std::string(error.what())
                        .starts_with("HTTP Error 429: Too Many Requests, fetching the activity list 1..20. "
                                     "Run the same command"))
            << error.what();
    }
    const HttpCaller unreachable = [](const std::string&) -> std::string { throw ConnectionFailure("down"); };
    EXPECT_THROW(
        {
            try {
                fetch_naming(unreachable, "https://x/list", "the activity list 1..20");
            } catch (const ConnectionFailure& failure) {
                EXPECT_STREQ(failure.what(), "down");
                // Rethrown so that the outer EXPECT_THROW sees it too: the inner block checks the
                // text, the outer one that the failure left fetch_naming with its type intact.
                throw;
            }
        },
        ConnectionFailure);
    const HttpCaller answering = [](const std::string& url) { return "body of " + url; };
    EXPECT_EQ(fetch_naming(answering, "https://x/list", "the list"), "body of https://x/list");
}

// The reason may contain blanks. A status line that ends at the code, with or without a trailing
// blank, gives an empty reason.
TEST(ReasonOfStatusLine, EverythingAfterTheCode) {
    EXPECT_EQ(reason_of_status_line("HTTP/1.1 404 Not Found"), "Not Found");
    EXPECT_EQ(reason_of_status_line("HTTP/1.1 200 OK"), "OK");
    EXPECT_EQ(reason_of_status_line("HTTP/1.1 204"), "");
    EXPECT_EQ(reason_of_status_line("HTTP/2 500 "), "");
}

}  // namespace
}  // namespace kestrix::service
