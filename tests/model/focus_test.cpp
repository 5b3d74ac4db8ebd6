/*
 * Tests is_in_dnd_mode against preferences files placed in a throw-away home folder. It covers the
 * answer and Info logs from fixtures in three encodings, errors raised before the content is read,
 * hostile files that must be refused within a bound, the limits that still admit real files, and
 * how the home folder is found. Fixtures come from a folder fixed at build time, while large or
 * hostile inputs are generated here, including binary property lists assembled byte by byte. Each
 * case makes a TempHome of its own, so no file passes from one case to the next.
 */
#include <gtest/gtest.h>

#include <sys/stat.h>

#include <chrono>
#include <cstdint>
#include <cstdlib>
#include <functional>
#include <future>
#include <memory>
#include <thread>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "helpers/focus.hpp"
#include "log/capture.hpp"
#include "platform/property_list.hpp"

namespace trelvo::helpers {
namespace {

namespace fs = std::filesystem;

// The log target every record from the check must carry.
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

// A missing fixture is reported as a failure and reads as empty text, on which the case then
// fails.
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
    // mkdtemp replaces the six X characters in place and creates the folder; the Preferences
    // folder is made at once, so tests only write the file.
    TempHome() {
        std::string pattern = (fs::temp_directory_path() / "trelvo-focus-XXXXXX").string();
        root_ = mkdtemp(pattern.data());
        fs::create_directories(preferences().parent_path());
    }
    ~TempHome() { fs::remove_all(root_); }
    // Copying is refused so that two objects never remove the same folder when destroyed.
    TempHome(const TempHome&) = delete;
    TempHome& operator=(const TempHome&) = delete;

    const fs::path& root() const { return root_; }
    fs::path preferences() const { return root_ / "Library" / "Preferences" / "com.apple.controlcenter.plist"; }
    // Opens the file anew and truncates it, so each write replaces the whole content.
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

// Each name has a fixture in every encoding. visible_cc_integer logs which key it found before
// failing on the value's type, both fails without logging, and top_array fails on its root.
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

// Pairs each case with each encoding: 6 cases times 3 forms give 18 tests, named like both_xml.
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

    // Errors about the content carry no causes, unlike the file errors below.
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
    // When the message names the path, it follows after one space: the preferences path inside
    // this test's home.
    const std::string expected =
        std::string(c.message_prefix) + (c.names_path ? " " + home.preferences().string() : std::string());
    EXPECT_EQ(result.error().message, expected);
    EXPECT_EQ(result.error().causes.empty(), !c.has_cause) << result.error().debug();
    EXPECT_TRUE(capture.records().empty());  // errors are returned, not logged
}

// A missing file, a dangling link and a missing folder all count as not found, with no cause. A
// folder at the path is a read failure with a cause. Empty or garbage files, and files cut at 20
// or 200 bytes, are parse failures with a cause.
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

// ---------------------------------------------------------------------------
// Hostile or broken files at the path: each is refused as unreadable or
// unparsable, so the caller falls back to focus mode off; none crashes, hangs
// or reads without end. Large inputs are made here, not kept as files.

constexpr const char* kXmlHead =
    "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<!DOCTYPE plist PUBLIC \"-//Apple//DTD PLIST 1.0//EN\" "
    "\"http://www.apple.com/DTDs/PropertyList-1.0.dtd\">\n<plist version=\"1.0\">\n";

// Joins times copies of piece: repeat("ab", 3) is ababab.
std::string repeat(std::string_view piece, std::size_t times) {
    std::string out;
    out.reserve(piece.size() * times);
    for (std::size_t i = 0; i < times; ++i) out.append(piece);
    return out;
}

// Nests depth empty arrays inside the plist element: depth 2 gives <array><array></array></array>.
std::string deep_xml(std::size_t depth) {
    return kXmlHead + repeat("<array>", depth) + repeat("</array>", depth) + "\n</plist>\n";
}

// A binary property list whose objects are all arrays; object i holds the
// references in children[i], object 0 is the root.
std::string binary_arrays(const std::vector<std::vector<std::uint32_t>>& children) {
    constexpr std::size_t kRefSize = 4;
    constexpr std::size_t kOffsetSize = 4;
    // Appends value big-endian in size bytes: put(out, 0x0102, 4) appends 00 00 01 02.
    const auto put = [](std::string& out, std::uint64_t value, std::size_t size) {
        for (std::size_t i = size; i-- > 0;) out += static_cast<char>((value >> (8 * i)) & 0xFF);
    };
    std::string out = "bplist00";
    std::vector<std::uint64_t> offsets;
    for (const auto& refs : children) {
        offsets.push_back(out.size());
        // Counts below 15 fit in the marker byte itself; larger ones follow the marker as a
        // separate integer.
        if (refs.size() < 15) {
            out += static_cast<char>(0xA0 | refs.size());
        } else {
            out += static_cast<char>(0xAF);
            out += static_cast<char>(0x12);  // a four-byte integer holds the count
            put(out, refs.size(), 4);
        }
        // Each reference is an index into children, so a reference past the end or a loop can be
        // written on purpose.
        for (auto ref : refs) put(out, ref, kRefSize);
    }
    // The offset table starts where the objects end; entry i holds where object i begins.
    const std::uint64_t table = out.size();
    for (auto offset : offsets) put(out, offset, kOffsetSize);
    // Trailer: six zero bytes, the offset and reference sizes, then the object count, the root
    // index 0 and the start of the offset table, each in eight bytes.
    out += std::string(6, '\0');
    out += static_cast<char>(kOffsetSize);
    out += static_cast<char>(kRefSize);
    put(out, children.size(), 8);
    put(out, 0, 8);
    put(out, table, 8);
    return out;
}

// Each array holds the next; the last is empty.
std::string deep_binary(std::uint32_t depth) {
    std::vector<std::vector<std::uint32_t>> children(depth);
    // Object i holds i + 1 and the last stays empty: deep_binary(3) nests three arrays.
    for (std::uint32_t i = 0; i + 1 < depth; ++i) children[i] = {i + 1};
    return binary_arrays(children);
}

// Each array holds the next twice: 60 objects that libplist would copy into
// 2^60 values.
std::string shared_binary(std::uint32_t levels) {
    std::vector<std::vector<std::uint32_t>> children(levels);
    for (std::uint32_t i = 0; i + 1 < levels; ++i) children[i] = {i + 1, i + 1};
    return binary_arrays(children);
}

struct HostileCase {
    const char* name;
    std::function<void(const TempHome&)> prepare;
    const char* message;  // kErrParse, or "Failed to read plist file at" followed by the path
    const char* cause;    // part of the first cause
};

void PrintTo(const HostileCase& c, std::ostream* os) { *os << c.name; }

// Runs the check on a thread of its own so a hang fails the test instead of blocking it.
std::optional<Result<bool>> dnd_within(const fs::path& home, std::chrono::seconds bound) {
    // The promise is shared with the detached thread so that it can outlive this function; on a
    // time-out nullopt is returned and the thread is left running.
    auto answer = std::make_shared<std::promise<Result<bool>>>();
    auto future = answer->get_future();
    std::thread([answer, home] { answer->set_value(is_in_dnd_mode(home)); }).detach();
    if (future.wait_for(bound) != std::future_status::ready) return std::nullopt;
    return future.get();
}

class FocusHostileFiles : public testing::TestWithParam<HostileCase> {};

TEST_P(FocusHostileFiles, AreRefusedWithACause) {
    const auto& c = GetParam();
    TempHome home;
    c.prepare(home);

    const auto result = dnd_within(home.root(), std::chrono::seconds(20));

    ASSERT_TRUE(result.has_value()) << "no answer within the bound";
    ASSERT_FALSE(result->has_value());
    const std::string read_error = "Failed to read plist file at";
    // When the case names the read failure, the path follows it after a space; any other message
    // is compared as given.
    const std::string expected =
        c.message == read_error ? read_error + " " + home.preferences().string() : std::string(c.message);
    EXPECT_EQ(result->error().message, expected);
    ASSERT_FALSE(result->error().causes.empty());
    // Only part of the first cause is matched, so its wording may carry more detail.
    EXPECT_NE(result->error().causes.front().find(c.cause), std::string::npos) << result->error().debug();
}

// A fifo blocks a reader that has no writer, and /dev/zero never ends, so both are refused before
// reading. The size case pads a fixture with newlines to 1024 * 1024 + 1 bytes, one past the
// limit. The deep cases go far past 256 levels, the sharing case has 60 levels, and the last two
// build a loop between objects 0 and 1 and a reference to object 7 where only object 0 exists.
INSTANTIATE_TEST_SUITE_P(
    Cases, FocusHostileFiles,
    testing::Values(
        HostileCase{"fifo", [](const TempHome& h) { ASSERT_EQ(::mkfifo(h.preferences().c_str(), 0600), 0); },
                    "Failed to read plist file at", "not a regular file"},
        HostileCase{"link_to_dev_zero", [](const TempHome& h) { fs::create_symlink("/dev/zero", h.preferences()); },
                    "Failed to read plist file at", "not a regular file"},
        HostileCase{"over_the_size_limit",
                    [](const TempHome& h) {
                        const std::string body = read_fixture("visible_true.xml.plist");
                        h.write(body + std::string(1024 * 1024 + 1 - body.size(), '\n'));
                    },
                    "Failed to read plist file at", "more than the limit of 1048576"},
        HostileCase{"folder", [](const TempHome& h) { fs::create_directory(h.preferences()); },
                    "Failed to read plist file at", "folder"},
        HostileCase{"deep_xml", [](const TempHome& h) { h.write(deep_xml(65'000)); }, kErrParse,
                    "nested deeper than 256 levels"},
        HostileCase{"deep_xml_never_closed",
                    [](const TempHome& h) { h.write(kXmlHead + repeat("<dict><key>k</key>", 50'000)); }, kErrParse,
                    "nested deeper than 256 levels"},
        HostileCase{"deep_binary", [](const TempHome& h) { h.write(deep_binary(110'000)); }, kErrParse,
                    "nested deeper than 256 levels"},
        HostileCase{"binary_sharing_one_value_everywhere", [](const TempHome& h) { h.write(shared_binary(60)); },
                    kErrParse, "expands to more than"},
        HostileCase{"binary_array_holding_itself", [](const TempHome& h) { h.write(binary_arrays({{1}, {0}})); },
                    kErrParse, "refers to itself"},
        HostileCase{"binary_reference_past_the_end", [](const TempHome& h) { h.write(binary_arrays({{7}})); },
                    kErrParse, "reference out of range"}),
    [](const auto& info) { return std::string(info.param.name); });

// The limits leave room for real files: the same generators, within bounds,
// parse (to an array, which is not the dictionary wanted).
TEST(FocusLimits, FilesWithinTheLimitsAreRead) {
    struct Case {
        const char* name;
        std::string bytes;
    };
    const std::string body = read_fixture("visible_true.xml.plist");
    // Depth 255, depth 256 and 16 sharing levels stay within the limits; the last case is one
    // array of 100 references, which needs the long count form.
    const Case cases[] = {
        {"deep_xml_at_the_limit", deep_xml(255)},
        {"deep_binary_at_the_limit", deep_binary(256)},
        {"binary_sharing_within_the_limit", shared_binary(16)},
        {"binary_array_of_many", binary_arrays({std::vector<std::uint32_t>(100, 1), {}})},
    };
    for (const auto& c : cases) {
        TempHome home;
        home.write(c.bytes);
        const auto result = is_in_dnd_mode(home.root());
        ASSERT_FALSE(result.has_value()) << c.name;
        EXPECT_EQ(result.error().message, "Expected a dictionary in the plist") << c.name << ": "
                                                                                  << result.error().debug();
    }
    TempHome home;
    // Padding to exactly 1024 * 1024 bytes must still be read and give true.
    home.write(body + std::string(1024 * 1024 - body.size(), '\n'));
    EXPECT_EQ(is_in_dnd_mode(home.root()), Result<bool>(true)) << "a file of exactly the limit";
}

// Beyond the size limit too, so the reader's own check is what stands
// between such bytes and libplist: the depths that overflowed its stack.
TEST(FocusLimits, TheReaderRefusesDepthsThatOverflowTheLibrary) {
    // Called on the parser itself, past the size limit, so only its depth check refuses these
    // inputs.
    for (const auto& bytes : {deep_xml(200'000), deep_binary(500'000)}) {
        const auto result = platform::parse_property_list(bytes);
        ASSERT_FALSE(result.has_value());
        EXPECT_EQ(result.error().message, "property list nested deeper than 256 levels");
    }
}

TEST(FocusHome, NoHomeFolderIsAnError) {
    const auto result = is_in_dnd_mode(std::nullopt);
    ASSERT_FALSE(result.has_value());
    // An absent home folder gives an error with exactly this message.
    EXPECT_EQ(result.error(), Error("Could not determine home directory"));
}

// Each call reads the file again: true from XML, false from binary after a rewrite, then an error
// once the file is gone.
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
    // HOME is saved and then restored, or unset again when it was unset, so later tests see the
    // environment as it was.
    const char* saved = std::getenv("HOME");
    const std::string previous = saved ? saved : "";
    setenv("HOME", home.root().c_str(), 1);
    // Without an argument the check takes its home folder from HOME.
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
    // The check follows a valid link to the file, unlike the dangling link that counts as not
    // found.
    fs::create_symlink(real, home.preferences());
    EXPECT_EQ(is_in_dnd_mode(home.root()), Result<bool>(true));
}

}  // namespace
}  // namespace trelvo::helpers
