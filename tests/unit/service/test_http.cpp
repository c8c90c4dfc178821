/*
 * Checks how headers are written out with their secrets hidden, and how HTTP errors and status
 * lines are put into words.
 */
#include <gtest/gtest.h>

#include "service/http.hpp"
#include "service/transport.hpp"

namespace kestrix::service {
namespace {

TEST(HeadersText, OneLinePerHeaderThenAnEmptyLine) {
    EXPECT_EQ(headers_text({{"Content-Type", "application/json"}, {"Content-Length", "2"}}),
              "Content-Type: application/json\nContent-Length: 2\n\n");
    EXPECT_EQ(headers_text({}), "\n");
}

TEST(HeadersText, SecretsAreRedactedNamesKept) {
    // Only the cookie's name is kept: the attributes after the first semicolon go along with the
    // value.
    EXPECT_EQ(headers_text({{"Set-Cookie", "SESSION=abc123; Path=/; Secure; HttpOnly"}}),
              "Set-Cookie: SESSION=<redacted>\n\n");
    // Header names match in either case and are written as they came. A cookie without an equals
    // sign is treated as a name and still gets the redacted mark.
    EXPECT_EQ(headers_text({{"set-cookie", "GARMIN-SSO=1"}, {"Set-Cookie", "novalue"}}),
              "set-cookie: GARMIN-SSO=<redacted>\nSet-Cookie: novalue=<redacted>\n\n");
    EXPECT_EQ(headers_text({{"Cookie", "a=1; b=2"}}), "Cookie: a=<redacted>; b=<redacted>\n\n");
    // The whole value goes, including the scheme word in front of the secret.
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

TEST(ReasonOfStatusLine, EverythingAfterTheCode) {
    EXPECT_EQ(reason_of_status_line("HTTP/1.1 404 Not Found"), "Not Found");
    EXPECT_EQ(reason_of_status_line("HTTP/1.1 200 OK"), "OK");
    // A status line may end after the code, with or without a blank; the reason is then empty.
    EXPECT_EQ(reason_of_status_line("HTTP/1.1 204"), "");
    EXPECT_EQ(reason_of_status_line("HTTP/2 500 "), "");
}

}  // namespace
}  // namespace kestrix::service
