/*
 * Parses JSON answers and reads members from them, with DocumentError for whatever does not fit. A
 * missing member makes required throw, while exists gives null for it.
 */
#include <gtest/gtest.h>

#include "service/document.hpp"

namespace kestrix::service {
namespace {

TEST(ParseDocument, KeepsIntegersAndFloatsApart) {
    // 1234.0 must stay a float although its value is whole. 6176888711 is more than 32 bits can
    // hold, so it shows that integers are not cut short.
    const Json d = parse_document(R"({"distance": 1234, "duration": 1234.0, "big": 6176888711})", "u");
    EXPECT_TRUE(d["distance"].is_number_integer());
    EXPECT_TRUE(d["duration"].is_number_float());
    EXPECT_EQ(d["big"].get<long long>(), 6176888711LL);
    EXPECT_EQ(d.begin().key(), "distance");  // member order kept
}

TEST(ParseDocument, NoJsonIsAFailureNamingTheSource) {
    // Caught by hand because EXPECT_THROW would check the type but not the text.
    try {
        parse_document("", "https://x/y");
        FAIL() << "no failure";
    } catch (const DocumentError& e) {
        EXPECT_STREQ(e.what(), "the answer from https://x/y is not JSON (it is empty)");
    }
    EXPECT_THROW(parse_document("<html>", "u"), DocumentError);
}

TEST(Readings, RequiredExistsAndText) {
    const Json d = parse_document(R"({"a": null, "b": 0, "name": "Ann", "n": 5})", "u");
    // A member that is present with the value null passes; only its absence is a failure.
    EXPECT_TRUE(required(d, "a").is_null());
    EXPECT_EQ(required(d, "b"), 0);
    EXPECT_THROW(required(d, "missing"), DocumentError);
    EXPECT_THROW(required(Json::array(), "a"), DocumentError);
    EXPECT_TRUE(exists(d, "missing").is_null());
    EXPECT_EQ(exists(d, "b"), 0);
    EXPECT_TRUE(exists(Json(), "a").is_null());
    EXPECT_EQ(required_text(d, "name"), "Ann");
    EXPECT_THROW(required_text(d, "n"), DocumentError);
}

}  // namespace
}  // namespace kestrix::service
