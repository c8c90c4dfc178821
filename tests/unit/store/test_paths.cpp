#include <gtest/gtest.h>

#include "store/paths.hpp"
#include "util/files.hpp"

namespace kestrix::store {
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

TEST(FittingDesc, CutsTheDescriptionSoTheWholeNameFits) {
    const std::string stem = "20180308-122322-activity_21345678901";  // 36 bytes
    struct Case {
        std::string desc;
        std::size_t extension_bytes;
        std::size_t expected_bytes;
    };
    const std::vector<Case> cases = {
        {"_Morning_Run", 4, 12},  // short: kept whole
        {"_" + std::string(100000, 'x'), 4, util::MAX_WRITTEN_NAME_BYTES - 36 - 4},
        {"_" + std::string(util::MAX_WRITTEN_NAME_BYTES - 36 - 4 - 1, 'x'), 4,
         util::MAX_WRITTEN_NAME_BYTES - 40},
        {"_" + std::string(300, 'x'), 200, util::MAX_WRITTEN_NAME_BYTES - 36 - 200},
        {"_" + std::string(300, 'x'), 300, 0},  // no room left
    };
    for (const auto& c : cases) {
        const std::string desc = fitting_desc(stem, c.desc, c.extension_bytes);
        EXPECT_EQ(desc.size(), c.expected_bytes) << c.desc.size() << " / " << c.extension_bytes;
        EXPECT_TRUE(c.desc.starts_with(desc));
    }
}

TEST(FittingDesc, NeverSplitsACharacter) {
    const std::string stem(util::MAX_WRITTEN_NAME_BYTES - 4 - 2, 's');  // room for two bytes of desc
    EXPECT_EQ(fitting_desc(stem, "_\xC3\xA9", 4), "_");
    EXPECT_EQ(fitting_desc(stem, "\xC3\xA9x", 4), "\xC3\xA9");
}

}  // namespace
}  // namespace kestrix::store
