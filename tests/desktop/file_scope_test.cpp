// The file-read plug-in reads only inside its granted folders, whatever the
// path does to get out of them.

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>

#include "desktop/file_scope.hpp"

namespace trelvo::desktop {
namespace {

namespace fs = std::filesystem;

// Parent folders are made first, and the text is written as raw bytes.
void write(const fs::path& p, const std::string& text) {
    fs::create_directories(p.parent_path());
    std::ofstream(p, std::ios::binary) << text;
}

// root/icons is granted; everything else around it is bait.
class FileScopeTest : public testing::Test {
protected:
    // The folder is named after the process id, so parallel runs do not share it, and is cleared
    // first in case an earlier run left it behind.
    static void SetUpTestSuite() {
        root_ = fs::temp_directory_path() / ("trelvo-scope-" + std::to_string(::getpid()));
        fs::remove_all(root_);
        write(root_ / "icons/notification_light.png", "light");
        write(root_ / "icons/sub/deep.png", "deep");
        // Its 2048 bytes exceed the 1024-byte limit the tests read with.
        write(root_ / "icons/big.bin", std::string(2048, 'x'));
        // icons-old starts with the same letters as icons but is a sibling, so matching by string
        // prefix would wrongly let it through.
        write(root_ / "icons-old/x.png", "sibling");
        write(root_ / "secret.txt", "secret");
        write(root_ / "res/icons/tray.png", "resource");
        write(root_ / "res/other.txt", "not an icon");
        // One link leads out of the granted folder, one stays inside it, and one is a folder link
        // onto the sibling; links are judged by where they lead.
        fs::create_symlink("../secret.txt", root_ / "icons/link_out");
        fs::create_symlink("notification_light.png", root_ / "icons/link_in");
        fs::create_symlink("../icons-old", root_ / "icons/dirlink");
        ::mkfifo((root_ / "icons/pipe").c_str(), 0600);
    }
    static void TearDownTestSuite() { fs::remove_all(root_); }

    static fs::path root_;
};
fs::path FileScopeTest::root_;

TEST_F(FileScopeTest, ReadsOnlyInsideTheGrantedFolder) {
    // Only root/icons and everything below it is granted; no resource folder is given.
    FileScope scope({root_ / "icons/**"}, {});
    struct Case {
        std::string path;
        std::optional<std::string> content;  // nullopt: refused or failed
    };
    // Paths whose dots still end inside the folder are read; those that climb out, links that lead
    // out, the folder itself, a missing file, the named pipe and the oversized file are all
    // refused.
    const std::vector<Case> cases{
        {"icons/notification_light.png", "light"},
        {"icons/sub/deep.png", "deep"},
        {"icons/./sub/../notification_light.png", "light"},
        {"icons/link_in", "light"},
        {"icons/../secret.txt", std::nullopt},
        {"icons/sub/../../secret.txt", std::nullopt},
        {"icons/link_out", std::nullopt},
        {"icons/dirlink/x.png", std::nullopt},
        {"icons-old/x.png", std::nullopt},
        {"secret.txt", std::nullopt},
        {"icons", std::nullopt},
        {"icons/missing.png", std::nullopt},
        {"icons/pipe", std::nullopt},
        {"icons/big.bin", std::nullopt},
    };
    for (const auto& c : cases) {
        // Every read is capped at 1024 bytes.
        auto result = scope.read_file(root_ / c.path, 1024);
        if (c.content) {
            ASSERT_TRUE(result.has_value()) << c.path << ": " << result.error().message;
            EXPECT_EQ(*result, *c.content) << c.path;
        } else {
            EXPECT_FALSE(result.has_value()) << c.path << " was read";
        }
    }
}

TEST_F(FileScopeTest, RefusalsSayWhy) {
    // The start of each refusal names its cause: outside the grant, too large, not a regular file,
    // or not absolute.
    FileScope scope({root_ / "icons/**"}, {});
    struct Case {
        std::string path;
        std::string message_start;
    };
    const std::vector<Case> cases{
        {(root_ / "secret.txt").string(), "forbidden path: "},
        {(root_ / "icons/link_out").string(), "forbidden path: "},
        {(root_ / "icons/big.bin").string(), "file too large: "},
        {(root_ / "icons/pipe").string(), "not a regular file: "},
        {"icons/notification_light.png", "path must be absolute: "},
        {"/etc/passwd", "forbidden path: "},
    };
    for (const auto& c : cases) {
        auto result = scope.read_file(c.path, 1024);
        ASSERT_FALSE(result.has_value()) << c.path;
        EXPECT_TRUE(result.error().message.starts_with(c.message_start)) << result.error().message;
    }
}

TEST_F(FileScopeTest, ResourceFolderAndDenyEntriesComeFromTheGrants) {
    // Two allow entries, the absolute icons folder and $RESOURCE/icons, and one deny entry,
    // icons/sub; the deny wins over the allow on deep.png.
    CommandScope granted{{{(root_ / "icons").string() + "/**"}, {"$RESOURCE/icons/**"}},
                         {{(root_ / "icons/sub").string() + "/**"}}};
    // $RESOURCE stands for root/res here, so res/icons is read but res/other.txt is not.
    FileScope scope({&granted}, root_ / "res");
    struct Case {
        const char* path;
        bool read;
    };
    for (const auto& c : {Case{"res/icons/tray.png", true}, Case{"res/other.txt", false},
                          Case{"icons/notification_light.png", true}, Case{"icons/sub/deep.png", false}}) {
        EXPECT_EQ(scope.read_file(root_ / c.path, 1024).has_value(), c.read) << c.path;
    }
}

// Without a known resource folder, "$RESOURCE/**" must not turn into "/**".
TEST_F(FileScopeTest, UnresolvedResourceFolderAllowsNothingAndDeniesEverything) {
    // One scope grants only $RESOURCE paths; the other grants icons but denies $RESOURCE/icons.
    CommandScope resource_only{{{"$RESOURCE/**"}, {"$RESOURCE/icons/**"}}, {}};
    CommandScope denied_resource{{{(root_ / "icons").string() + "/**"}}, {{"$RESOURCE/icons/**"}}};
    // An empty folder and a relative one both count as an unknown resource folder.
    for (const fs::path& unknown : {fs::path(), fs::path("relative/res")}) {
        EXPECT_FALSE(FileScope({&resource_only}, unknown).read_file(root_ / "secret.txt", 1024).has_value());
        // An unresolved deny entry denies everything, even a file the other grant allows.
        EXPECT_FALSE(
            FileScope({&denied_resource}, unknown).read_file(root_ / "icons/notification_light.png", 1024).has_value());
    }
}

TEST(FileScope, MissingGrantedFolderAllowsNothingAndNoGrantsAllowNothing) {
    // The granted folder does not exist, so an existing file elsewhere is still refused.
    FileScope absent({"/nonexistent/trelvo/icons/**"}, {});
    EXPECT_FALSE(absent.read_file("/etc/hostname", 1024).has_value());
    // An empty list of grants refuses every path, whatever the resource folder.
    FileScope none(std::vector<const CommandScope*>{}, "/");
    EXPECT_FALSE(none.read_file("/etc/hostname", 1024).has_value());
}

}  // namespace
}  // namespace trelvo::desktop
