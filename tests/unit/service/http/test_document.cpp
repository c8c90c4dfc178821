/*
 * Checks that parse_document keeps number types and member order, and turns input that is not JSON
 * into a DocumentError.
 */
#include <gtest/gtest.h>

#include "service/http/document.hpp"

namespace kestrix::service {
namespace {

TEST(ParseDocument, KeepsIntegersAndFloatsApart) {
    const Json d = parse_document(R"({"distance": 1234, "duration": 1234.0, "big": 6176888711})", "u");
    EXPECT_TRUE(d["distance"].is_number_integer());
    EXPECT_TRUE(d["duration"].is_number_float());
    // The value is above 4294967296, so passing through 32 bits would change it.
    EXPECT_EQ(d["big"].get<long long>(), 6176888711LL);
    EXPECT_EQ(d.begin().key(), "distance");  // member order kept
}

TEST(ParseDocument, NoJsonIsAFailureNamingTheSource) {
    try {
        parse_document("", "https://x/y");
        FAIL() << "no failure";
    } catch (const DocumentError& e) {
        // The second argument appears in the message only as the source's name.
        EXPECT_STREQ(e.what(), "the answer from https://x/y is not JSON (it is empty)");
    }
    EXPECT_THROW(parse_document("<html>", "u"), DocumentError);
}

}  // namespace
}  // namespace kestrix::service
