#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "helpers/focus.hpp"
#include "log/capture.hpp"

namespace trelvo::helpers::focus {
namespace {

namespace fs = std::filesystem;

constexpr const char* kTarget = "trelvo_lib::helpers::focus";
constexpr const char* kLogVisible = "Only NSStatusItem Visible FocusModes key found in Control Center plist. Using it.";
constexpr const char* kLogVisibleCc =
    "Only NSStatusItem VisibleCC Focus key found in Control Center plist. This is only expected on MacOS Tahoe and "
    "above. Using it.";
constexpr const char* kLogNeither =
    "Neither NSStatusItem VisibleCC Focus nor NSStatusItem Visible FocusModes keys found in Control Center plist. "
    "Assuming Focus Mode is off.";
constexpr const char* kErrBoth =
    "Both NSStatusItem VisibleCC Focus and NSStatusItem Visible FocusModes keys found in Control Center plist. This "
    "is unexpected.";
constexpr const char* kErrNotBool =
    "Expected a boolean for NSStatusItem Visible FocusModes. This can happen when DnD is disabled.";
constexpr const char* kErrParse = "Failed to parse plist data to a plist Value struct";

std::string read_fixture(const std::string& name) {
    std::ifstream in(fs::path(TRELVO_FOCUS_FIXTURES) / name, std::ios::binary);
    EXPECT_TRUE(in) << "missing fixture " << name;
    std::ostringstream bytes;
    bytes << in.rdbuf();
    return bytes.str();
}

// A throw-away home folder, so the real one is never read.
class TempHome {
public:
    TempHome() {
        std::string pattern = (fs::temp_directory_path() / "trelvo-focus-XXXXXX").string();
        root_ = mkdtemp(pattern.data());
        fs::create_directories(preferences().parent_path());
    }
    ~TempHome() { fs::remove_all(root_); }
    TempHome(const TempHome&) = delete;
    TempHome& operator=(const TempHome&) = delete;

    const fs::path& root() const { return root_; }
    fs::path preferences() const { return root_ / "Library" / "Preferences" / "com.apple.controlcenter.plist"; }
    void write(const std::string& bytes) const { std::ofstream(preferences(), std::ios::binary) << bytes; }

private:
    fs::path root_;
};

// ---------------------------------------------------------------------------
// The same preferences in all three encodings give the same answer and logs.

struct FixtureCase {
    const char* name;
    std::optional<bool> expected;   // nullopt: an error is expected
    const char* expected_error;     // outermost message when an error is expected
    std::vector<std::string> expected_logs;
};

const FixtureCase kFixtureCases[] = {
    {"visible_true", true, nullptr, {kLogVisible}},
    {"visible_cc_false", false, nullptr, {kLogVisibleCc}},
    {"neither", false, nullptr, {kLogNeither}},
    {"both", std::nullopt, kErrBoth, {}},
    {"visible_cc_integer", std::nullopt, kErrNotBool, {kLogVisibleCc}},
    {"top_array", std::nullopt, "Expected a dictionary in the plist", {}},
};

struct FixtureParam {
    FixtureCase c;
    const char* form;
};

std::vector<FixtureParam> fixture_params() {
    std::vector<FixtureParam> out;
    for (const auto& c : kFixtureCases)
        for (const char* form : {"binary", "xml", "text"}) out.push_back({c, form});
    return out;
}

void PrintTo(const FixtureParam& p, std::ostream* os) { *os << p.c.name << ' ' << p.form; }

class FocusFixtures : public testing::TestWithParam<FixtureParam> {};

TEST_P(FocusFixtures, AnswerAndLogsFromThePreferencesFile) {
    const auto& [c, form] = GetParam();
    TempHome home;
    home.write(read_fixture(std::string(c.name) + "." + form + ".plist"));
    log::Capture capture;

    const auto result = is_in_dnd_mode(home.root());

    if (c.expected) {
        ASSERT_TRUE(result.has_value()) << result.error().debug();
        EXPECT_EQ(*result, *c.expected);
    } else {
        ASSERT_FALSE(result.has_value());
        EXPECT_EQ(result.error().message, c.expected_error);
        EXPECT_TRUE(result.error().causes.empty());
    }
    EXPECT_EQ(capture.messages(log::Level::Info), c.expected_logs);
    for (const auto& record : capture.records()) EXPECT_EQ(record.target, kTarget);
}

INSTANTIATE_TEST_SUITE_P(AllForms, FocusFixtures, testing::ValuesIn(fixture_params()),
                         [](const auto& info) { return std::string(info.param.c.name) + "_" + info.param.form; });

// ---------------------------------------------------------------------------
// Failures before the content is looked at.

struct FileCase {
    const char* name;
    void (*prepare)(const TempHome&);
    const char* message_prefix;   // the path follows where the message names one
    bool names_path;
    bool has_cause;
};

void PrintTo(const FileCase& c, std::ostream* os) { *os << c.name; }

class FocusFileErrors : public testing::TestWithParam<FileCase> {};

TEST_P(FocusFileErrors, ReportTheFileAndKeepTheRightCause) {
    const auto& c = GetParam();
    TempHome home;
    c.prepare(home);
    log::Capture capture;

    const auto result = is_in_dnd_mode(home.root());

    ASSERT_FALSE(result.has_value());
    const std::string expected =
        std::string(c.message_prefix) + (c.names_path ? " " + home.preferences().string() : std::string());
    EXPECT_EQ(result.error().message, expected);
    EXPECT_EQ(result.error().causes.empty(), !c.has_cause) << result.error().debug();
    EXPECT_TRUE(capture.records().empty());  // errors are returned, not logged
}

INSTANTIATE_TEST_SUITE_P(
    Cases, FocusFileErrors,
    testing::Values(
        FileCase{"missing_file", [](const TempHome&) {}, "Control Center plist file not found at", true, false},
        FileCase{"broken_link",
                 [](const TempHome& h) { fs::create_symlink(h.root() / "nowhere", h.preferences()); },
                 "Control Center plist file not found at", true, false},
        FileCase{"missing_preferences_folder",
                 [](const TempHome& h) { fs::remove_all(h.root() / "Library"); },
                 "Control Center plist file not found at", true, false},
        FileCase{"folder_at_the_path", [](const TempHome& h) { fs::create_directory(h.preferences()); },
                 "Failed to read plist file at", true, true},
        FileCase{"not_a_property_list", [](const TempHome& h) { h.write(read_fixture("garbage.plist")); },
                 kErrParse, false, true},
        FileCase{"empty_file", [](const TempHome& h) { h.write(""); }, kErrParse, false, true},
        FileCase{"truncated_binary",
                 [](const TempHome& h) { h.write(read_fixture("visible_true.binary.plist").substr(0, 20)); },
                 kErrParse, false, true},
        FileCase{"truncated_xml",
                 [](const TempHome& h) { h.write(read_fixture("visible_true.xml.plist").substr(0, 200)); }, kErrParse,
                 false, true}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(FocusHome, NoHomeFolderIsAnError) {
    const auto result = is_in_dnd_mode(std::nullopt);
    ASSERT_FALSE(result.has_value());
    EXPECT_EQ(result.error(), Error("Could not determine home directory"));
}

TEST(FocusHome, TheFileIsReadAgainOnEveryCall) {
    TempHome home;
    home.write(read_fixture("visible_true.xml.plist"));
    EXPECT_EQ(is_in_dnd_mode(home.root()), Result<bool>(true));
    home.write(read_fixture("visible_cc_false.binary.plist"));
    EXPECT_EQ(is_in_dnd_mode(home.root()), Result<bool>(false));
    fs::remove(home.preferences());
    EXPECT_FALSE(is_in_dnd_mode(home.root()).has_value());
}

TEST(FocusHome, TheCurrentUserIsReadFromTheHomeVariable) {
    TempHome home;
    home.write(read_fixture("visible_true.text.plist"));
    const char* saved = std::getenv("HOME");
    const std::string previous = saved ? saved : "";
    setenv("HOME", home.root().c_str(), 1);
    const auto result = is_in_dnd_mode();
    if (saved)
        setenv("HOME", previous.c_str(), 1);
    else
        unsetenv("HOME");
    EXPECT_EQ(result, Result<bool>(true));
}

TEST(FocusHome, FollowsALinkToTheFile) {
    TempHome home;
    const auto real = home.root() / "real.plist";
    std::ofstream(real, std::ios::binary) << read_fixture("visible_true.binary.plist");
    fs::create_symlink(real, home.preferences());
    EXPECT_EQ(is_in_dnd_mode(home.root()), Result<bool>(true));
}

}  // namespace
}  // namespace trelvo::helpers::focus
