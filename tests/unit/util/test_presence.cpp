/*
 * Settles which values count as empty and, building on that, when a key counts as present in a
 * record. The same JSON records go through present and absent_or_null, which must give opposite
 * answers for each. The last test applies present to standard maps with integer keys, where the
 * same idea of emptiness holds for texts and JSON values.
 */
#include <gtest/gtest.h>

#include <map>
#include <string>

#include "util/presence.hpp"

namespace kestrix::util {
namespace {

TEST(IsEmptyValue, OnlyNullFalseZeroAndEmptyContainersAreEmpty) {
    struct Case {
        const char* json;
        bool empty;
    };
    // Emptiness depends on the kind as well as the content. The texts "0" and " " have characters,
    // and [0] and {"a":null} have an element, so none of them is empty. A number must equal zero
    // exactly, so 1e-300 is not empty.
    const std::vector<Case> cases = {
        {"null", true},
        {"false", true},
        {"0", true},
        {"0.0", true},
        {"-0.0", true},
        {"\"\"", true},
        {"[]", true},
        {"{}", true},
        {"true", false},
        {"1", false},
        {"-1", false},
        {"-0.5", false},
        {"1e-300", false},
        {"\"0\"", false},
        {"\" \"", false},
        {"[0]", false},
        {"{\"a\":null}", false},
        {"18446744073709551615", false},
    };
    for (const auto& c : cases) EXPECT_EQ(is_empty_value(Json::parse(c.json)), c.empty) << c.json;
}

TEST(Present, HoldsOnlyForANonEmptyValueUnderTheKey) {
    struct Case {
        const char* record;
        bool present;
    };
    // A record that is null, an array or a text gives false without throwing, even when the array
    // or text contains "k" itself.
    const std::vector<Case> cases = {
        {R"({"k": 5})", true},      {R"({"k": -3.5})", true},  // negative numbers are present
        {R"({"k": "x"})", true},    {R"({"k": true})", true},
        {R"({"k": [1]})", true},    {R"({"k": {"a": 1}})", true},
        {R"({"k": 0})", false},     {R"({"k": 0.0})", false},
        {R"({"k": false})", false}, {R"({"k": ""})", false},
        {R"({"k": {}})", false},    {R"({"k": []})", false},
        {R"({"k": null})", false},  {R"({"other": 1})", false},
        {R"({})", false},           {"null", false},
        {R"(["k"])", false},  // not a record
        {R"("k")", false},
    };
    for (const auto& c : cases) {
        const Json record = Json::parse(c.record);
        EXPECT_EQ(present("k", record), c.present) << c.record;
        // absent_or_null is thus true for 0, false, "" and empty containers too, not just for a
        // missing key or a null.
        EXPECT_EQ(absent_or_null("k", record), !c.present) << c.record;
    }
}

TEST(Present, AcceptsMapsKeyedByNumbers) {
    const std::map<int, std::string> parent_types = {{1, "running"}, {2, "cycling"}, {5, ""}};
    EXPECT_TRUE(present(1, parent_types));
    EXPECT_FALSE(present(3, parent_types));
    EXPECT_FALSE(present(5, parent_types));  // an empty text counts as absent
    // With Json as the mapped type the zero rule applies, so the key 1 is in the map and still not
    // present.
    const std::map<int, Json> values = {{1, Json(0.0)}, {2, Json(7)}};
    EXPECT_FALSE(present(1, values));
    EXPECT_TRUE(present(2, values));
}

}  // namespace
}  // namespace kestrix::util
