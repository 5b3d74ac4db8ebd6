/*
 * Tests UtcDailyFileSink, which writes files named after the prefix plus "." and a UTC date. The
 * date is chosen from each record's own timestamp. Files are appended to across runs on the same
 * day, trimmed to the newest 28 dated files of the prefix, and created under the process umask.
 * Writes from many threads must not interleave. The fixture controls time through a mutable now,
 * read both by the sink's clock and by a Registry built for each write, so a test crosses midnight
 * just by adding to now.
 */
#include "log/utc_daily_file_sink.hpp"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <algorithm>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <regex>
#include <thread>

#include "log/record_formatter.hpp"
#include "log/registry.hpp"

namespace trelvo::log {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono;

const std::string prefix = "pelvoke-ui_admin.log";

class UtcDailyFileSinkTest : public testing::Test {
protected:
    void SetUp() override {
        folder = fs::temp_directory_path() / ("trelvo-log-" + std::to_string(::getpid()) + "-" +
                                              testing::UnitTest::GetInstance()->current_test_info()->name());
        fs::remove_all(folder);
        fs::create_directories(folder);
    }
    void TearDown() override { fs::remove_all(folder); }

    // The clock lambda reads now on every call, so later changes to now reach the open sink. On
    // failure the EXPECT records the message and a null pointer is returned.
    std::shared_ptr<UtcDailyFileSink> open_sink() {
        auto sink = UtcDailyFileSink::open(folder, prefix, 28, [this] { return now; });
        EXPECT_TRUE(sink) << sink.error().message;
        if (!sink) return nullptr;
        (*sink)->set_formatter(std::make_unique<RecordFormatter>(false));
        return *sink;
    }

    void log(const std::shared_ptr<UtcDailyFileSink>& sink, std::string_view message) {
        // A throwaway Registry with the default filter; INFO for trelvo_lib passes it. The
        // record's timestamp is taken from now.
        auto filter = Filter::for_output(std::nullopt);
        Registry({std::make_shared<FilteredSink>(*filter, sink)}, [this] { return now; })
            .write(Level::Info, "trelvo_lib", "f.cpp", 1, message);
    }

    std::string read(const std::string& name) const {
        std::ifstream in(folder / name);
        std::stringstream text;
        text << in.rdbuf();
        return text.str();
    }

    // Sorting puts dated names in date order, because ISO dates sort lexically.
    std::vector<std::string> names() const {
        std::vector<std::string> out;
        for (const auto& entry : fs::directory_iterator(folder)) out.push_back(entry.path().filename().string());
        std::sort(out.begin(), out.end());
        return out;
    }

    // The "old" content lets the append test check that existing text survives.
    void touch(const std::string& name) const { std::ofstream(folder / name) << "old\n"; }

    fs::path folder;
    // One second before midnight UTC.
    system_clock::time_point now = sys_days(2025y / March / 5) + 23h + 59min + 59s;
};

TEST_F(UtcDailyFileSinkTest, RollsOverAtTheUtcDateBoundary) {
    // A local zone far from UTC must not move the boundary.
    ::setenv("TZ", "XYZ+10", 1);
    ::tzset();
    // At 23:59:59 UTC, ten hours behind is still 13:59:59 local time on the same day, so only a
    // UTC-based sink rolls over during this test.
    auto sink = open_sink();
    ASSERT_TRUE(sink);
    log(sink, "last of the day");
    // now becomes 2025-03-06 00:00:00 UTC, the first instant of the new file's day.
    now += 1s;
    log(sink, "first of the next");
    now += 5h;
    log(sink, "second of the next");

    EXPECT_EQ(names(), (std::vector<std::string>{prefix + ".2025-03-05", prefix + ".2025-03-06"}));
    const std::string first = read(prefix + ".2025-03-05");
    const std::string second = read(prefix + ".2025-03-06");
    EXPECT_NE(first.find("last of the day"), std::string::npos);
    EXPECT_EQ(first.find("of the next"), std::string::npos);
    EXPECT_NE(second.find("  2025-03-06T00:00:00.000000Z  INFO trelvo_lib: first of the next\n"), std::string::npos);
    EXPECT_NE(second.find("second of the next"), std::string::npos);
    ::unsetenv("TZ");
    ::tzset();
}

TEST_F(UtcDailyFileSinkTest, ARecordGoesToTheFileOfTheDayItShows) {
    auto sink = open_sink();
    ASSERT_TRUE(sink);
    // The sink opened on the old day; a record stamped just after midnight begins the new one.
    auto filter = Filter::for_output(std::nullopt);
    // The sink's clock still reads March 5 while the record is stamped March 6, so the file is
    // chosen by the record's time.
    Registry({std::make_shared<FilteredSink>(*filter, sink)}, [this] { return now + 1s; })
        .write(Level::Info, "trelvo_lib", "f.cpp", 1, "stamped tomorrow");
    // Opening already created March 5's file, so it exists but holds nothing.
    EXPECT_EQ(read(prefix + ".2025-03-05"), "");
    EXPECT_NE(read(prefix + ".2025-03-06").find("2025-03-06T00:00:00.000000Z"), std::string::npos);
}

TEST_F(UtcDailyFileSinkTest, SameDayRunsAppendToOneFile) {
    touch(prefix + ".2025-03-05");
    log(open_sink(), "first run");
    log(open_sink(), "second run");
    const std::string text = read(prefix + ".2025-03-05");
    // rfind with position 0 acts as starts_with: the old line must stay first, proving the file
    // was opened for appending.
    EXPECT_EQ(text.rfind("old\n", 0), 0u) << text;
    auto first = text.find("first run"), second = text.find("second run");
    ASSERT_NE(first, std::string::npos);
    ASSERT_NE(second, std::string::npos);
    EXPECT_LT(first, second);
    EXPECT_EQ(names().size(), 1u);
}

TEST_F(UtcDailyFileSinkTest, KeepsTheNewest28FilesOfThePrefix) {
    struct Case {
        const char* name;
        int old_files;        // daily files before 2025-03-05, newest 2025-03-04
        bool roll_over;       // then a record on 2025-03-06
        const char* oldest;   // oldest file of the prefix left
        std::size_t of_prefix;
    };
    // Worked counts: 10 old files plus today give 11. With 40, today plus the newest 27 remain,
    // and the oldest is March 5 minus 27 days, February 6. With 27, the open leaves 28; March 6
    // makes 29, so February 6 goes and February 7 is the oldest.
    const Case cases[] = {
        {"under the limit nothing goes", 10, false, "2025-02-23", 11},
        {"at start the excess goes", 40, false, "2025-02-06", 28},
        {"the 29th file removes the oldest", 27, true, "2025-02-07", 28},
    };
    // Names that share the prefix but are not exactly prefix-dot-date must survive trimming:
    // another login, a suffix after the date, a non-date, and the bare prefix.
    const std::vector<std::string> others{"pelvoke-ui_other.log.2020-01-01", prefix + ".2020-01-01.bak",
                                          prefix + ".notadate!", prefix};
    for (const auto& c : cases) {
        fs::remove_all(folder);
        fs::create_directories(folder);
        now = sys_days(2025y / March / 5) + 12h;
        for (int i = 1; i <= c.old_files; ++i) {
            year_month_day day{sys_days(2025y / March / 5) - days(i)};
            touch(daily_file_name(prefix, sys_days(day)));
        }
        for (const auto& name : others) touch(name);

        auto sink = open_sink();
        ASSERT_TRUE(sink) << c.name;
        log(sink, "today");
        if (c.roll_over) {
            now += 24h;
            log(sink, "tomorrow");
        }

        std::vector<std::string> dated;
        for (const auto& name : names())
            if (name.size() == prefix.size() + 11 && name.starts_with(prefix + ".2")) dated.push_back(name);
        EXPECT_EQ(dated.size(), c.of_prefix) << c.name;
        ASSERT_FALSE(dated.empty());
        EXPECT_EQ(dated.front(), prefix + "." + c.oldest) << c.name;
        for (const auto& name : others) EXPECT_TRUE(fs::exists(folder / name)) << c.name << ": " << name;
        EXPECT_TRUE(fs::exists(folder / (c.roll_over ? prefix + ".2025-03-06" : prefix + ".2025-03-05")));
    }
}

TEST_F(UtcDailyFileSinkTest, NewFilesFollowTheCreationMask) {
    // The mask is process-wide, so it is restored as soon as the file is created. Mask 027 clears
    // group write and every bit for others, giving the expected 0640.
    const mode_t previous = ::umask(027);
    auto sink = open_sink();
    ::umask(previous);
    ASSERT_TRUE(sink);
    struct stat info {};
    ASSERT_EQ(::stat((folder / (prefix + ".2025-03-05")).c_str(), &info), 0);
    EXPECT_EQ(info.st_mode & 0777, 0640u);
}

TEST_F(UtcDailyFileSinkTest, FailsReadablyWhenTheFileCannotBeOpened) {
    touch("not-a-folder");
    // The folder is a regular file, so opening fails with ENOTDIR, and the message names the full
    // file path.
    auto sink = UtcDailyFileSink::open(folder / "not-a-folder", prefix, 28, [this] { return now; });
    ASSERT_FALSE(sink);
    const auto path = folder / "not-a-folder" / (prefix + ".2025-03-05");
    EXPECT_EQ(sink.error().message, "cannot open log file " + path.string() + ": Not a directory");
}

TEST_F(UtcDailyFileSinkTest, RecordsFromManyThreadsStayWhole) {
    auto sink = open_sink();
    ASSERT_TRUE(sink);
    // 1600 records, each over 300 bytes, written at once make interleaving likely if writes were
    // not whole.
    constexpr int threads = 8, per_thread = 200;
    const std::string long_text(300, 'x');
    std::vector<std::thread> workers;
    for (int t = 0; t < threads; ++t)
        workers.emplace_back([&, t] {
            for (int i = 0; i < per_thread; ++i) log(sink, std::to_string(t) + " " + long_text);
        });
    for (auto& w : workers) w.join();

    // Every block between empty lines is one whole record.
    const std::string text = read(prefix + ".2025-03-05");
    // The single \d matches the thread index 0 to 7 that starts each message.
    const std::regex record("  \\S+Z  INFO trelvo_lib: \\d " + long_text + "\n    at f\\.cpp:1 on [^\n]*\n");
    int count = 0;
    for (std::size_t start = 0; start < text.size(); ++count) {
        auto end = text.find("\n\n", start);
        ASSERT_NE(end, std::string::npos);
        // Each block, up to and including the newline that ends its "at" line, must match a whole
        // record. A torn write would fail here or break the blank-line split.
        ASSERT_TRUE(std::regex_match(text.begin() + start, text.begin() + end + 1, record)) << text.substr(start, 400);
        start = end + 2;
    }
    EXPECT_EQ(count, threads * per_thread);
}

}  // namespace
}  // namespace trelvo::log
