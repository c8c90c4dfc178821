#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include "export/filtering.hpp"
#include "util/errors.hpp"

namespace kestrix::exporter {
namespace {

namespace fs = std::filesystem;

class ReadExclude : public testing::Test {
protected:
    void SetUp() override {
        dir_ = fs::temp_directory_path() / ("kestrix-exclude-" + std::to_string(::getpid()));
        fs::create_directories(dir_);
    }
    void TearDown() override { fs::remove_all(dir_); }

    std::string file_with(const std::string& content) {
        const auto path = dir_ / "exclude.json";
        std::ofstream(path, std::ios::binary) << content;
        return path.string();
    }

    // Runs read_exclude and gives what it printed.
    std::string printed(const std::string& file, std::optional<std::vector<std::string>>& result) {
        testing::internal::CaptureStdout();
        result = read_exclude(file);
        return testing::internal::GetCapturedStdout();
    }

    fs::path dir_;
};

TEST_F(ReadExclude, GivesTheStringIds) {
    struct Case {
        std::string content;
        std::vector<std::string> ids;
    };
    const std::vector<Case> cases = {
        {R"({"ids": ["6176888711"]})", {"6176888711"}},
        {R"({"ids": []})", {}},
        {R"({"other": 1, "ids": ["2", "1", "2"]})", {"2", "1", "2"}},
        {R"({"ids": [6176888711, "5", null]})", {"5"}},  // numbers never match an id text
        {"\n{ \"ids\" : [ \"7\" ] }\n", {"7"}},
    };
    for (const auto& c : cases) {
        std::optional<std::vector<std::string>> result;
        EXPECT_EQ(printed(file_with(c.content), result), "") << c.content;
        ASSERT_TRUE(result) << c.content;
        EXPECT_EQ(*result, c.ids) << c.content;
    }
}

TEST_F(ReadExclude, UnusableFilesGiveNothingAfterTheirMessage) {
    std::optional<std::vector<std::string>> result;
    const std::string missing = (dir_ / "missing.json").string();
    EXPECT_EQ(printed(missing, result), "File not found: " + missing + "\n");
    EXPECT_FALSE(result);

    EXPECT_EQ(printed("", result), "File not found: \n");
    EXPECT_FALSE(result);

    EXPECT_EQ(printed(dir_.string(), result), "Not a file: " + dir_.string() + "\n");
    EXPECT_FALSE(result);

    for (const std::string broken : {"", "{\"ids\": [", "ids", "\xEF\xBB\xBF{\"ids\": []}"}) {
        const std::string file = file_with(broken);
        EXPECT_EQ(printed(file, result), "No valid json in: " + file + "\n") << broken;
        EXPECT_FALSE(result);
    }
}

TEST_F(ReadExclude, ValidJsonOfTheWrongShapeIsAFailure) {
    for (const std::string wrong : {"[]", "\"ids\"", R"({"id": []})", R"({"ids": "6176888711"})"}) {
        EXPECT_THROW(read_exclude(file_with(wrong)), Failure) << wrong;
    }
    EXPECT_THROW(read_exclude(file_with("{\"ids\": [\"\xFF\"]}")), Failure);
}

}  // namespace
}  // namespace kestrix::exporter
