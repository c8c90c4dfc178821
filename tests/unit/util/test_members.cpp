/*
 * Pins down how members are read from a JSON document: which reads throw, which give a null, and
 * the exact wording of each failure. The tests parse small literal documents and read from them
 * directly. For the wording, a table holds each read as a function not yet called, so that the
 * exception arises inside the loop that compares its text.
 */
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "util/errors.hpp"
#include "util/members.hpp"

namespace kestrix::util {
namespace {

TEST(Readings, RequiredExistsAndText) {
    // The member "a" is there but null, which separates the two lookups: required gives back that
    // null and throws for "missing", while exists gives a null in both cases.
    const Json d = Json::parse(R"({"a": null, "b": 0, "name": "Ann", "n": 5})");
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

struct MessageCase {
    std::string name;
    std::function<void()> read;
    std::string message;
};

TEST(Readings, FailuresNameTheMemberAndWhereItWasRead) {
    const Json d = Json::parse(R"({"n": 5, "t": "abc", "b": true})");
    // The id is above 4294967295, so a message that passed it through 32 bits would show another
    // number. The cases hold its address and capture the locals by reference, so id and d must
    // outlive the loop.
    const Json id = 5123456789;
    const std::vector<MessageCase> cases = {
        {"missing", [&] { required(d, "x"); }, "a document lacks the member \"x\""},
        {"no object", [&] { required(Json::array(), "x"); }, "expected an object holding \"x\", got array"},
        {"missing in a named document",
         [&] {
             required(d, "x", {"details", &id});
         },
         "Activity 5123456789: no member \"x\" in its details"},
        {"no object, named",
         [&] {
             // With a named place, a value that is no object reads like a missing member; without
             // one, the message says what was found instead, as in "got array".
             required(Json(), "x", {"details", &id});
         },
         "Activity 5123456789: no member \"x\" in its details"},
        {"no text", [&] { required_text(d, "n"); }, "the member \"n\" is number, not a text"},
        {"no number", [&] { required_number(d, "t"); }, "the member \"t\" is string, not a number"},
        {"no number, named",
         [&] {
             required_number(d, "b", {"summary", &id});
         },
         "Activity 5123456789: the member \"b\" in its summary is boolean, not a number"},
        {"no number, document only", [&] { number_value(d["t"], "t", {"summaryDTO"}); },
         "the member \"t\" in its summaryDTO is string, not a number"},
    };
    for (const auto& c : cases) {
        // EXPECT_THROW could not compare the message. ADD_FAILURE does not end the test, so a read
        // that wrongly succeeds leaves the later cases running.
        try {
            c.read();
            ADD_FAILURE() << c.name << ": no failure";
        } catch (const DocumentError& failure) {
            EXPECT_EQ(failure.what(), c.message) << c.name;
            EXPECT_EQ(failure_kind(failure), "DocumentError") << c.name;
        }
    }
}

TEST(Readings, NumbersOfEitherKindPass) {
    const Json d = Json::parse(R"({"i": 5, "f": 2.5, "z": 0, "u": 18446744073709551615})");
    // Comparing addresses shows that the result refers to the member inside d and is no copy.
    // Since d is const, d[key] inserts nothing, so each key listed must exist.
    for (const char* key : {"i", "f", "z", "u"}) EXPECT_EQ(&required_number(d, key), &d[key]) << key;
}

TEST(Readings, ADocumentErrorIsAGarminException) {
    EXPECT_THROW(required(Json::object(), "x"), GarminException);
}

}  // namespace
}  // namespace kestrix::util
