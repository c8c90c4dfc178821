#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include <sys/stat.h>
#include <unistd.h>

#include "../../csv/log_capture.hpp"
#include "../../temp_folder.hpp"
#include "service/saved/state_folder.hpp"
#include "util/errors.hpp"
#include "util/files.hpp"

namespace kestrix::service {
namespace {

namespace fs = std::filesystem;

class StateFolderTest : public testing::Test {
protected:
    std::string path(const std::string& name) const { return (dir_ / "state" / name).string(); }
    StateFolder folder() const { return StateFolder((dir_ / "state").string()); }

    // lstat looks at a link itself instead of its target. The mask drops the file type and keeps
    // the permission bits with setuid, setgid and sticky, so a stray special bit would fail the
    // comparison too.
    static mode_t permissions_of(const std::string& file) {
        struct stat info {};
        EXPECT_EQ(::lstat(file.c_str(), &info), 0) << file;
        return info.st_mode & 07777;
    }

    // Must stay declared before dir_, which is built from its path: members are initialised in the
    // order of their declaration.
    const testing_support::TempFolder temp_{"state"};
    // Not there yet: the folder is made by what is tested.
    const fs::path dir_ = temp_.path() / "missing";
};

TEST(StateFolderPath, TheOwnSettingThenXdgThenHome) {
    struct Case {
        std::map<std::string, std::string> environment;
        std::string expected;
    };
    // The own setting is taken as it stands, while the folder kestrix is added below the XDG one.
    // An empty value counts as unset: with KESTRIX_STATE_DIR empty and XDG_STATE_HOME at /x the
    // result is /x/kestrix.
    const std::vector<Case> cases = {
        {{{"KESTRIX_STATE_DIR", "/tmp/s"}, {"XDG_STATE_HOME", "/x"}, {"HOME", "/h"}}, "/tmp/s"},
        {{{"KESTRIX_STATE_DIR", ""}, {"XDG_STATE_HOME", "/x"}, {"HOME", "/h"}}, "/x/kestrix"},
        {{{"XDG_STATE_HOME", "relative"}, {"HOME", "/h"}}, "/h/.local/state/kestrix"},  // must be absolute
        {{{"XDG_STATE_HOME", ""}, {"HOME", "/h"}}, "/h/.local/state/kestrix"},
        {{{"HOME", "/home/ann"}}, "/home/ann/.local/state/kestrix"},
    };
    for (const auto& c : cases) {
        // Tells a variable that is not set (nullopt) from one that is set but empty, as both occur
        // in the cases.
        const auto lookup = [&](const std::string& name) -> std::optional<std::string> {
            const auto found = c.environment.find(name);
            if (found == c.environment.end()) return std::nullopt;
            return found->second;
        };
        EXPECT_EQ(state_folder_path(lookup), c.expected) << c.expected;
    }
}

TEST(StateFileName, NoUserNameChoosesAPath) {
    struct Case {
        std::string user_name;
        std::string expected;
    };
    // A slash becomes %2F, so "../../etc/passwd" stays a single file name. The underscore is
    // encoded because it separates the parts of the name, and the percent sign because it starts
    // an encoding; otherwise two user names could give the same file. Bytes outside ASCII are
    // encoded one by one, here as %C3%A9. An empty user name takes its underscore with it.
    const std::vector<Case> cases = {
        {"ann@example.com", "sign-in_garmin.com_ann@example.com.json"},
        {"../../etc/passwd", "sign-in_garmin.com_..%2F..%2Fetc%2Fpasswd.json"},
        {"a_b%c d", "sign-in_garmin.com_a%5Fb%25c%20d.json"},
        {"\xC3\xA9", "sign-in_garmin.com_%C3%A9.json"},
        {"", "sign-in_garmin.com.json"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(state_file_name("sign-in", "garmin.com", c.user_name, ".json"), c.expected) << c.user_name;
    }
    EXPECT_EQ(state_file_name("api-key", "garmin.cn", "", ""), "api-key_garmin.cn");
}

TEST(StateFileName, ALongUserNameKeepsAHashOfItsRestAndFits) {
    // The two user names differ only in their last character, which a plain cut would drop. Both
    // accounts would then share one file.
    const std::string long_name(300, 'a');
    const std::string first = state_file_name("sign-in", "garmin.com", long_name + "1", ".json");
    const std::string second = state_file_name("sign-in", "garmin.com", long_name + "2", ".json");
    EXPECT_EQ(first.size(), util::MAX_WRITTEN_NAME_BYTES);
    EXPECT_NE(first, second);
    EXPECT_TRUE(first.ends_with(".json"));
    EXPECT_TRUE(first.starts_with("sign-in_garmin.com_aaaa"));
}

TEST_F(StateFolderTest, WritingMakesAPrivateFolderAndPrivateFilesWhateverTheUmask) {
    // With a mask of 0 the system takes no bits away from new files, so the private modes must
    // come from the code under test. The mask belongs to the whole process and is put back for the
    // tests that follow.
    const mode_t old_mask = ::umask(0);
    folder().write("note.json", "{}");
    // The second write meets an existing file, so replacing is held to the same permissions as
    // creating.
    folder().write("note.json", "{\"a\": 1}");
    ::umask(old_mask);
    EXPECT_EQ(permissions_of((dir_ / "state").string()), 0700U);
    EXPECT_EQ(permissions_of(dir_.string()), 0700U);  // a missing parent too
    EXPECT_EQ(permissions_of(path("note.json")), 0600U);
    EXPECT_EQ(folder().read("note.json"), "{\"a\": 1}");
    EXPECT_EQ(folder().names_starting_with(""), std::vector<std::string>{"note.json"});  // no temporary left
}

TEST_F(StateFolderTest, WritingReplacesALinkInsteadOfWritingThroughIt) {
    folder().write("other", "kept");
    fs::create_symlink(path("other"), path("note.json"));
    folder().write("note.json", "new");
    EXPECT_FALSE(fs::is_symlink(path("note.json")));
    EXPECT_EQ(util::read_file(path("other")), "kept");
}

TEST_F(StateFolderTest, FilesThatOthersCouldHaveWrittenOrReadAreNotUsed) {
    struct Case {
        std::string name;
        // Gets the full path of a private file just written and changes the one thing that makes
        // it unusable.
        std::function<void(const std::string&)> spoil;
        std::string warning;  // after "<path> is not used: "
    };
    const std::vector<Case> cases = {
        {"group-readable", [](const std::string& p) { ::chmod(p.c_str(), 0640); },
         "group or others can read or write it; make it private with chmod 600 {}, or remove it"},
        {"world-writable", [](const std::string& p) { ::chmod(p.c_str(), 0602); },
         "group or others can read or write it; make it private with chmod 600 {}, or remove it"},
        {"link",
         [this](const std::string& p) {
             // The target keeps its mode of 0600, so the link is the only reason left to refuse
             // it.
             fs::rename(p, path("target"));
             fs::create_symlink(path("target"), p);
         },
         "it is a symbolic link; remove it"},
        {"fifo",
         [](const std::string& p) {
             // Opening a FIFO for reading normally waits for a writer. None ever comes here, so a
             // read that opened it that way would hang the test.
             fs::remove(p);
             ::mkfifo(p.c_str(), 0600);
         },
         "it is not a plain file; remove it"},
    };
    for (const auto& c : cases) {
        folder().write(c.name, "secret");
        c.spoil(path(c.name));
        const csv::testing_log::LogCapture log;
        EXPECT_EQ(folder().read(c.name), std::nullopt) << c.name;
        std::string warning = c.warning;
        // The path is known only at run time, so the cases write {} in its place. Warnings without
        // it stay as they are.
        if (const auto at = warning.find("{}"); at != std::string::npos) warning.replace(at, 2, path(c.name));
        EXPECT_EQ(log.lines(), "warning " + path(c.name) + " is not used: " + warning + "\n") << c.name;
    }
}

TEST_F(StateFolderTest, AFolderOthersCanWriteToIsNotUsed) {
    folder().write("note.json", "{}");
    ::chmod((dir_ / "state").c_str(), 0777);
    const csv::testing_log::LogCapture log;
    // The file itself is still private. The folder alone decides, since whoever can write to it
    // can put another file in this one's place.
    EXPECT_EQ(folder().read("note.json"), std::nullopt);
    EXPECT_EQ(log.lines(),
              "warning The state folder " + (dir_ / "state").string() +
                  " is not used: group or others can write to it; make it private with chmod 700 " +
                  (dir_ / "state").string() + "\n");
    EXPECT_THROW(folder().write("note.json", "{}"), OsError);
}

// Group members of the folder could swap files as surely as others could.
TEST_F(StateFolderTest, AFolderItsGroupOrOthersCanWriteToIsNotUsed) {
    const std::string state = (dir_ / "state").string();
    // Each mode gives the write bit to the group or to others: 0720 and 0702 give it alone, 0730
    // and 0703 with search, and 0770 with all group rights.
    for (const mode_t mode : {0770U, 0720U, 0730U, 0702U, 0703U}) {
        // Needs the 0700 that the round before has set again at its end; with the open mode still
        // in place this write would throw.
        folder().write("note.json", "{}");
        ::chmod(state.c_str(), mode);
        const csv::testing_log::LogCapture log;
        EXPECT_EQ(folder().read("note.json"), std::nullopt) << std::oct << mode;
        EXPECT_NE(log.lines().find("group or others can write to it"), std::string::npos) << std::oct << mode;
        EXPECT_THROW(folder().write("note.json", "{}"), OsError) << std::oct << mode;
        ::chmod(state.c_str(), 0700);
    }
    ::chmod(state.c_str(), 0750);  // group may look in, not write
    EXPECT_EQ(folder().read("note.json"), "{}");
}

// The owner checks on status values, so that they are tested whoever runs the
// tests: only root can give a real file away (the test below).
TEST(StateFileProblem, OnlyAPrivatePlainFileOfTheUsersOwnOfASizeWeWriteIsTrusted) {
    constexpr uid_t USER = 1000;
    struct Case {
        std::string name;
        mode_t mode;
        uid_t owner;
        off_t size;
        std::string problem;
    };
    const std::vector<Case> cases = {
        {"private", S_IFREG | 0600, USER, 10, ""},
        {"read-only", S_IFREG | 0400, USER, 10, ""},
        {"largest", S_IFREG | 0600, USER, off_t{1} << 20, ""},
        {"another user's", S_IFREG | 0600, USER + 1, 10, "it belongs to another user; remove it"},
        {"root's", S_IFREG | 0600, 0, 10, "it belongs to another user; remove it"},
        {"group-readable", S_IFREG | 0640, USER, 10,
         "group or others can read or write it; make it private with chmod 600 /s/f, or remove it"},
        {"others may run it", S_IFREG | 0601, USER, 10,
         "group or others can read or write it; make it private with chmod 600 /s/f, or remove it"},
        {"folder", S_IFDIR | 0700, USER, 10, "it is not a plain file; remove it"},
        {"too big", S_IFREG | 0600, USER, (off_t{1} << 20) + 1,
         "it is far bigger than anything kestrix keeps there; remove it"},
    };
    for (const auto& c : cases) {
        struct stat info {};
        info.st_mode = c.mode;
        info.st_uid = c.owner;
        info.st_size = c.size;
        EXPECT_EQ(state_file_problem(info, "/s/f", USER), c.problem) << c.name;
    }
}

TEST(StateFolderProblem, OnlyAFolderOfTheUsersOwnThatOnlyTheUserWritesToIsTrusted) {
    constexpr uid_t USER = 1000;
    struct Case {
        std::string name;
        mode_t mode;
        uid_t owner;
        std::string problem;
    };
    const std::vector<Case> cases = {
        {"private", S_IFDIR | 0700, USER, ""},
        {"readable by others", S_IFDIR | 0755, USER, ""},
        {"another user's", S_IFDIR | 0700, USER + 1, "it belongs to another user; remove it"},
        {"root's", S_IFDIR | 0700, 0, "it belongs to another user; remove it"},
        {"group-writable", S_IFDIR | 0770, USER,
         "group or others can write to it; make it private with chmod 700 /s"},
        {"world-writable", S_IFDIR | 0702, USER,
         "group or others can write to it; make it private with chmod 700 /s"},
        {"file", S_IFREG | 0700, USER, "it is not a folder; remove it"},
    };
    for (const auto& c : cases) {
        struct stat info {};
        info.st_mode = c.mode;
        info.st_uid = c.owner;
        EXPECT_EQ(state_folder_problem(info, "/s", USER), c.problem) << c.name;
    }
}

// Only root can give a file away, so this runs where the tests run as root.
TEST_F(StateFolderTest, AFileOrFolderOfAnotherUserIsNotUsed) {
    if (::geteuid() != 0) GTEST_SKIP() << "giving a file to another user needs root";
    // The uid need not have an account, as chown takes the bare number. It only has to differ from
    // root's.
    constexpr uid_t OTHER = 65534;
    folder().write("note.json", "{}");
    // A group of -1 leaves the group unchanged, so the owner is all that differs.
    ASSERT_EQ(::chown(path("note.json").c_str(), OTHER, static_cast<gid_t>(-1)), 0);
    {
        const csv::testing_log::LogCapture log;
        EXPECT_EQ(folder().read("note.json"), std::nullopt);
        EXPECT_EQ(log.lines(),
                  "warning " + path("note.json") + " is not used: it belongs to another user; remove it\n");
    }
    // Given back to root, the same file must be read again, which shows that the owner was the
    // only obstacle.
    ASSERT_EQ(::chown(path("note.json").c_str(), 0, static_cast<gid_t>(-1)), 0);
    EXPECT_EQ(folder().read("note.json"), "{}");
    const std::string state = (dir_ / "state").string();
    ASSERT_EQ(::chown(state.c_str(), OTHER, static_cast<gid_t>(-1)), 0);
    const csv::testing_log::LogCapture log;
    EXPECT_EQ(folder().read("note.json"), std::nullopt);
    EXPECT_NE(log.lines().find("it belongs to another user"), std::string::npos);
    ::chown(state.c_str(), 0, static_cast<gid_t>(-1));
}

TEST_F(StateFolderTest, MissingFilesAndFoldersAreNothingWithoutAWarning) {
    const csv::testing_log::LogCapture log;
    EXPECT_EQ(folder().read("note.json"), std::nullopt);
    EXPECT_FALSE(folder().remove("note.json"));
    EXPECT_TRUE(folder().names_starting_with("").empty());
    // An empty path means that there is no state folder at all, and for reading that is no reason
    // to warn either.
    EXPECT_EQ(StateFolder("").read("note.json"), std::nullopt);
    EXPECT_EQ(log.lines(), "");
}

TEST_F(StateFolderTest, RemovingSettingAsideAndListing) {
    folder().write("sign-in_a_x.json", "1");
    folder().write("sign-in_a_y.json", "2");
    folder().write("cool-down_a_x.json", "3");
    // The vectors are compared in order, so the names must come back sorted.
    EXPECT_EQ(folder().names_starting_with("sign-in_"),
              (std::vector<std::string>{"sign-in_a_x.json", "sign-in_a_y.json"}));
    // Setting aside renames the file and returns its new path. The old name is free afterwards,
    // and reading it finds nothing.
    EXPECT_EQ(folder().set_aside("sign-in_a_x.json"), path("sign-in_a_x.json.unusable"));
    EXPECT_EQ(folder().read("sign-in_a_x.json"), std::nullopt);
    EXPECT_TRUE(folder().remove("sign-in_a_y.json"));
    // The suffix goes at the end, so a file set aside still matches its prefix and turns up in the
    // listing. Code that goes through sign-ins by prefix has to expect it.
    EXPECT_EQ(folder().names_starting_with("sign-in_"),
              std::vector<std::string>{"sign-in_a_x.json.unusable"});
}

// Reading without a folder finds nothing in silence, but writing must throw, or the caller would
// take the note for saved.
TEST(StateFolderWithoutHome, SavingSaysWhy) {
    EXPECT_THROW(StateFolder("").write("note.json", "{}"), OsError);
}

}  // namespace
}  // namespace kestrix::service
