#include <gtest/gtest.h>

#include "export/paths.hpp"

namespace kestrix::exporter {
namespace {

TEST(SanitizeFilename, KeepsTheBaseLettersOfDecomposedText) {
    struct Case {
        std::string name;
        long long max_length;
        std::string expected;
    };
    const std::vector<Case> cases = {
        {"Café Zürich (2x)", 0, "Cafe_Zurich_(2x)"},
        {"Café Zürich (2x)", 4, "Cafe"},
        {"Morning Run: Lake #3", 0, "Morning_Run_Lake_3"},
        {"Straße", 0, "Strae"},
        {"東京マラソン", 0, ""},
        {"", 5, ""},
        {"ﬁne ｆｕｌｌ", 0, "fine_full"},  // ligature and full-width letters become plain ones
        {"a.b-c_d", -3, "a.b-c_d"},
        {"Lauf", 99, "Lauf"},
        {"../../etc/passwd", 0, "....etcpasswd"},
    };
    for (const auto& c : cases) EXPECT_EQ(sanitize_filename(c.name, c.max_length), c.expected) << c.name;
}

TEST(ResolvePath, JoinsAndFillsThePlaceholders) {
    const std::string time = "2018-03-08 12:23:22";
    EXPECT_EQ(resolve_path("./export", "{YYYY}/{MM}", time), "./export/2018/03");
    EXPECT_EQ(resolve_path("out", "", time), "out/");
    EXPECT_EQ(resolve_path("out", "/abs/{YYYY}", time), "/abs/2018");
    EXPECT_EQ(resolve_path("out-{YYYY}", "m{MM}-{MM}", time), "out-2018/m03-03");
    EXPECT_EQ(resolve_path("out", "{DD}/{yyyy}", time), "out/{DD}/{yyyy}");
}

TEST(FileNamePrefix, StartTimeWithoutSeparators) {
    EXPECT_EQ(file_name_prefix("2018-03-08 12:23:22"), "20180308-122322-");
    EXPECT_EQ(file_name_prefix("2018-03-08T12:23:22.0"), "20180308T122322.0-");
}

}  // namespace
}  // namespace kestrix::exporter
