// Appearance detection against fake `defaults` programs put first on the
// search path, and the custom tray-logo path.

#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>

#include "helpers/theme_detection.hpp"
#include "helpers/tray_icon.hpp"
#include "log/capture.hpp"

namespace fs = std::filesystem;
using trelvo::helpers::is_dark_themed;
using trelvo::log::Capture;
using trelvo::log::Level;

namespace {

// Each case describes one fake tool: the shell body it runs, the answer expected and the ERROR log
// line it must cause.
struct FakeDefaults {
    const char* name;
    const char* script;  // body of the fake tool; nullptr: no tool at all
    bool dark;
    const char* error_logged;  // ERROR text expected, nullptr: nothing logged
};

void PrintTo(const FakeDefaults& c, std::ostream* os) { *os << c.name; }

class Appearance : public ::testing::TestWithParam<FakeDefaults> {
protected:
    // The directory name carries the process id, and it is cleared first so a leftover from an
    // earlier run cannot supply a stale tool.
    void SetUp() override {
        dir_ = fs::temp_directory_path() / ("trelvo-defaults-" + std::to_string(::getpid()));
        fs::remove_all(dir_);
        fs::create_directories(dir_);
        // PATH is saved before either branch changes it, and an unset PATH is saved as an empty
        // string so TearDown can still restore something.
        saved_path_ = std::getenv("PATH") ? std::getenv("PATH") : "";
        if (GetParam().script != nullptr) {
            // The stream is a temporary, so the script is flushed and closed before its mode is
            // set and before the tool can be run. owner_all gives the owner read, write and
            // execute rights.
            std::ofstream(dir_ / "defaults") << "#!/bin/sh\n" << GetParam().script << "\n";
            fs::permissions(dir_ / "defaults", fs::perms::owner_all);
            // The fake tool comes first; the rest of the path keeps sh, head, printf.
            ::setenv("PATH", (dir_.string() + ":" + saved_path_).c_str(), 1);
        } else {
            ::setenv("PATH", dir_.string().c_str(), 1);
        }
    }
    // PATH is restored before the directory is removed, so later tests never search a deleted
    // directory.
    void TearDown() override {
        ::setenv("PATH", saved_path_.c_str(), 1);
        fs::remove_all(dir_);
    }
    fs::path dir_;
    std::string saved_path_;
};

TEST_P(Appearance, AnswersFromTheDefaultsTool) {
    // The capture is created before the call, so any log line written during detection is
    // collected.
    Capture capture;
    const auto started = std::chrono::steady_clock::now();
    EXPECT_EQ(is_dark_themed(), GetParam().dark);
    // The answer blocks the event loop: a hanging tool is cut off after a few seconds.
    EXPECT_LT(std::chrono::steady_clock::now() - started, std::chrono::seconds(10));
    auto errors = capture.messages(Level::Error);
    if (GetParam().error_logged == nullptr) {
        // The streamed front() runs only when the expectation fails, which is when errors is
        // non-empty.
        EXPECT_TRUE(errors.empty()) << errors.front();
    } else {
        ASSERT_EQ(errors.size(), 1u);
        // Prefix match because the missing-tool reason ends with text from the system.
        EXPECT_TRUE(errors[0].starts_with(GetParam().error_logged)) << errors[0];
    }
}

// Surrounding white space is trimmed, but the word match is case-sensitive. A non-zero exit or a
// kill gives light without an ERROR. Two megabytes on standard error must not stall reading the
// answer. Closing both outputs does not end the wait, so a tool that keeps running is still cut
// off after 3 s.
INSTANTIATE_TEST_SUITE_P(
    Cases, Appearance,
    ::testing::Values(
        FakeDefaults{"absent_setting", "echo 'does not exist' >&2; exit 1", false, nullptr},
        FakeDefaults{"dark_with_line_break", "printf 'Dark\\n'", true, nullptr},
        FakeDefaults{"dark_padded", "printf '  Dark \\t\\n'", true, nullptr},
        FakeDefaults{"other_word", "echo Light", false, "Unexpected AppleInterfaceStyle value: Light"},
        FakeDefaults{"lower_case", "echo dark", false, "Unexpected AppleInterfaceStyle value: dark"},
        FakeDefaults{"empty_output", "exit 0", false, "Unexpected AppleInterfaceStyle value: "},
        // A cut-off sequence is one invalid sequence, so one replacement character.
        FakeDefaults{"invalid_utf8", "printf 'Da\\342\\202rk\\n'", false,
                     "Unexpected AppleInterfaceStyle value: Da\xEF\xBF\xBDrk"},
        FakeDefaults{"killed_by_signal", "kill -9 $$", false, nullptr},
        FakeDefaults{"chatty_standard_error", "head -c 2000000 /dev/zero >&2; echo Dark", true, nullptr},
        FakeDefaults{"missing_tool", nullptr, false, "Failed to execute defaults command: "},
        FakeDefaults{"hangs", "sleep 30", false,
                     "Failed to execute defaults command: no answer within 3 s, the command was ended"},
        FakeDefaults{"closes_output_then_hangs", "exec >&- 2>&-; sleep 30", false,
                     "Failed to execute defaults command: no answer within 3 s, the command was ended"}),
    [](const auto& info) { return std::string(info.param.name); });

// The paths are fixed absolute paths that differ only in the _light or _dark suffix, and they are
// returned without checking that a file is there.
TEST(TrayIconPath, NamesTheCustomLogoOfEachVariantWhetherOrNotItExists) {
    using trelvo::helpers::get_tray_icon_path;
    using trelvo::helpers::TrayIconType;
    EXPECT_EQ(get_tray_icon_path(TrayIconType::Light),
              "/Library/Application Support/Brevint/icons/notification_light.png");
    EXPECT_EQ(get_tray_icon_path(TrayIconType::Dark),
              "/Library/Application Support/Brevint/icons/notification_dark.png");
}

}  // namespace
