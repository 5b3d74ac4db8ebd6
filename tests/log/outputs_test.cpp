/*
 * Tests build_registry, which turns OutputSettings into a registry that writes to a daily file
 * under the home folder and to a given standard output stream. Each test starts from settings(): a
 * fixed login, a per-test home, a temporary stream, and a clock fixed at 14:00 UTC on 2025-03-05.
 * Each case then changes one thing. The checks cover the order in which errors are reported, the
 * file name derived from the login, and that both outputs share one filter while only standard
 * output is coloured.
 */
#include "log/outputs.hpp"

#include <gtest/gtest.h>

#include <fstream>
#include <functional>
#include <sstream>

namespace trelvo::log {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono;

class OutputsTest : public testing::Test {
protected:
    void SetUp() override {
        // The test name keeps tests in one process from sharing a home, and the process id
        // separates parallel runs.
        home = fs::temp_directory_path() / ("trelvo-home-" + std::to_string(::getpid()) + "-" +
                                            testing::UnitTest::GetInstance()->current_test_info()->name());
        fs::remove_all(home);
        fs::create_directories(home);
        // std::tmpfile gives a read-write file that is deleted on close; it is passed as
        // standard_output and read back afterwards.
        stream = std::tmpfile();
        ASSERT_NE(stream, nullptr);
    }
    void TearDown() override {
        std::fclose(stream);
        fs::remove_all(home);
    }

    // Fresh settings are built for each case, so one case's change cannot leak into the next. The
    // fixed clock makes every file name end in .2025-03-05.
    OutputSettings settings() const {
        return OutputSettings{
            .filter_variable = std::nullopt,
            .no_color = std::nullopt,
            .login_name = std::string("admin"),
            .home = home,
            .standard_output = stream,
            .clock = [] { return sys_days(2025y / March / 5) + 14h; },
        };
    }

    fs::path folder() const { return home / "Library" / "Logs" / "com.brevint.trelvo"; }

    // Reads at most 65536 bytes from the start. The rewind is needed because writing left the
    // position at the end.
    std::string standard_output() const {
        std::string text(65536, '\0');
        std::rewind(stream);
        text.resize(std::fread(text.data(), 1, text.size(), stream));
        return text;
    }

    static std::string read(const fs::path& path) {
        std::ifstream in(path);
        std::stringstream text;
        text << in.rdbuf();
        return text.str();
    }

    fs::path home;
    std::FILE* stream = nullptr;
};

TEST_F(OutputsTest, FailsInOrderWithReadableTexts) {
    struct Case {
        const char* name;
        std::function<void(OutputSettings&)> change;
        std::string message;
        bool folder_made;
    };
    const Case cases[] = {
        {"bad filter, checked before the home folder",
         [](OutputSettings& s) {
             // Both faults are present, and the expected message is the filter's, so the filter
             // must be parsed before home is looked up.
             s.filter_variable = "info,trelvo=loud";
             s.home.reset();
         },
         "invalid filter directive \"trelvo=loud\": unknown level \"loud\"", false},
        {"no home folder", [](OutputSettings& s) { s.home.reset(); }, "Could not find home directory", false},
        {"folder not creatable",
         [this](OutputSettings& s) {
             // A regular file used as home makes creating Library below it fail with ENOTDIR.
             std::ofstream(home / "file") << "x";
             s.home = home / "file";
         },
         "cannot create log folder " + (home / "file" / "Library" / "Logs" / "com.brevint.trelvo").string() +
             ": Not a directory",
         false},
        {"file in the way of the folder",
         [this](OutputSettings&) {
             fs::create_directories(home / "Library" / "Logs");
             // Only the last path component is a file here, so the message names the full log
             // folder path.
             std::ofstream(folder()) << "x";
         },
         "cannot create log folder " + folder().string() + ": Not a directory", false},
        {"today's file not creatable",
         [this](OutputSettings&) {
             fs::remove_all(home / "Library");
             // A directory with today's file name lets the folder be created but makes opening the
             // file fail with EISDIR, hence folder_made is true.
             fs::create_directories(folder() / "pelvoke-ui_admin.log.2025-03-05");
         },
         "cannot open log file " + (folder() / "pelvoke-ui_admin.log.2025-03-05").string() + ": Is a directory", true},
    };
    for (const auto& c : cases) {
        auto s = settings();
        c.change(s);
        auto registry = build_registry(s);
        ASSERT_FALSE(registry) << c.name;
        EXPECT_EQ(registry.error().message, c.message) << c.name;
        // This holds across cases only because no failing case leaves a directory at folder(): the
        // fourth puts a file there, and the fifth clears Library before making its own.
        EXPECT_EQ(fs::is_directory(folder()), c.folder_made) << c.name;
    }
}

TEST_F(OutputsTest, NamesTheFileAfterTheLoginName) {
    struct Case {
        const char* name;
        Result<std::string> login;
        const char* file;
    };
    // An unreadable login, or one that is not valid text, falls back to "unknown" in the file name
    // instead of failing the build.
    const Case cases[] = {
        {"readable", std::string("admin"), "pelvoke-ui_admin.log.2025-03-05"},
        {"unreadable", std::unexpected(Error("no user database entry for uid 501")),
         "pelvoke-ui_unknown.log.2025-03-05"},
        {"not valid text", std::string("ad\xffmin"), "pelvoke-ui_unknown.log.2025-03-05"},
    };
    for (const auto& c : cases) {
        // Clearing the previous case's files makes is_regular_file prove that this case created
        // its own file.
        fs::remove_all(home / "Library");
        auto s = settings();
        s.login_name = c.login;
        auto registry = build_registry(s);
        ASSERT_TRUE(registry) << c.name << ": " << registry.error().message;
        EXPECT_TRUE(fs::is_regular_file(folder() / c.file)) << c.name;
    }
}

TEST_F(OutputsTest, BothOutputsFilterAndOnlyStandardOutputIsColoured) {
    struct Case {
        const char* name;
        std::optional<std::string> no_color;
        bool coloured;
    };
    // Colour stays on when NO_COLOR is unset or empty, and is off for a non-empty value.
    const Case cases[] = {
        {"NO_COLOR unset", std::nullopt, true},
        {"NO_COLOR empty", "", true},
        {"NO_COLOR set", "1", false},
    };
    for (const auto& c : cases) {
        fs::remove_all(home / "Library");
        // Reopening with "w+" truncates the stream, so the previous case's coloured text cannot
        // satisfy this case's check.
        stream = std::freopen(nullptr, "w+", stream);
        ASSERT_NE(stream, nullptr);
        auto s = settings();
        s.no_color = c.no_color;
        // Expected result: own targets pass DEBUG but not trace, which is above the cap.
        // trelvo_lib::connection targets need INFO because the module rule is more specific. Other
        // targets need WARN.
        s.filter_variable = "warn,trelvo_lib::connection=info";
        auto registry = build_registry(s);
        ASSERT_TRUE(registry) << c.name << ": " << registry.error().message;
        // The result holds a pointer to the registry, hence the double dereference.
        auto& r = **registry;
        r.write(Level::Trace, "trelvo", "a.cpp", 1, "own trace");
        r.write(Level::Debug, "trelvo", "a.cpp", 2, "own debug");
        r.write(Level::Debug, "trelvo_lib::connection::grpc", "a.cpp", 3, "module debug");
        r.write(Level::Info, "hyper", "a.cpp", 4, "other info");
        r.write(Level::Warn, "hyper", "a.cpp", 5, "other warn");

        const std::string file = read(folder() / "pelvoke-ui_admin.log.2025-03-05");
        const std::string out = standard_output();
        EXPECT_EQ(file.find('\x1b'), std::string::npos) << c.name;
        EXPECT_EQ(out.find('\x1b') != std::string::npos, c.coloured) << c.name;
        for (const auto& text : {std::string_view(file), std::string_view(out)}) {
            EXPECT_NE(text.find("own debug"), std::string::npos) << c.name;
            EXPECT_NE(text.find("other warn"), std::string::npos) << c.name;
            EXPECT_EQ(text.find("own trace"), std::string::npos) << c.name;
            EXPECT_EQ(text.find("module debug"), std::string::npos) << c.name;
            EXPECT_EQ(text.find("other info"), std::string::npos) << c.name;
        }
        // enabled must agree with what was actually written, without writing anything.
        EXPECT_TRUE(r.enabled(Level::Debug, "trelvo"));
        EXPECT_FALSE(r.enabled(Level::Trace, "trelvo"));
        EXPECT_FALSE(r.enabled(Level::Info, "hyper"));
    }
}

}  // namespace
}  // namespace trelvo::log
