/*
 * Saves API keys to a temporary folder, loads them again and checks both the result and the text
 * on disk. The key stands on the file's first line and the personal URL on its second. A file that
 * holds the key alone gets a URL derived from its domain.
 */
#include <gtest/gtest.h>

#include <string>

#include "../../temp_folder.hpp"
#include "service/saved/saved_key.hpp"
#include "util/files.hpp"

namespace kestrix::service {
namespace {

class SavedKeyTest : public testing::Test {
protected:
    StateFolder folder() const { return StateFolder(temp_.path().string()); }
    const testing_support::TempFolder temp_{"saved-key"};
};

TEST_F(SavedKeyTest, TheKeyKeepsTheHostItWasSavedFor) {
    save_api_key(folder(), "garmin.com", "kx-1", "https://127.0.0.1:4443/personal");
    const auto saved = load_api_key(folder(), "garmin.com");
    ASSERT_TRUE(saved);
    EXPECT_EQ(saved->key, "kx-1");
    EXPECT_EQ(saved->personal_url, "https://127.0.0.1:4443/personal");
    EXPECT_EQ(util::read_file((temp_.path() / api_key_name("garmin.com")).string()),
              "kx-1\nhttps://127.0.0.1:4443/personal\n");
    EXPECT_FALSE(load_api_key(folder(), "garmin.cn"));
}

TEST_F(SavedKeyTest, AKeyAloneBelongsToItsDomainsOwnHost) {
    // With and without a final newline, and with blanks, CRLF and an empty line around it: each
    // must be trimmed to kx-2.
    for (const char* text : {"kx-2\n", "kx-2", " kx-2 \r\n\n"}) {
        folder().write(api_key_name("garmin.cn"), text);
        const auto saved = load_api_key(folder(), "garmin.cn");
        ASSERT_TRUE(saved) << text;
        EXPECT_EQ(saved->key, "kx-2");
        EXPECT_EQ(saved->personal_url, "https://personal.connectapi.garmin.cn");
    }
    // Blanks alone give no result, not a saved key that is empty.
    folder().write(api_key_name("garmin.cn"), " \n");
    EXPECT_FALSE(load_api_key(folder(), "garmin.cn"));
}

}  // namespace
}  // namespace kestrix::service
