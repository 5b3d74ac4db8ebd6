/*
 * Checks the text layout produced by format_record. Each record has an indented UTC timestamp with
 * microseconds, a five-wide level, the target and the message. It is followed by an "at" line with
 * file, line, thread name and id, then one "in" line per open span with the innermost first, then
 * a blank line. Colour only wraps parts of the text in ANSI escapes. One test drives a real
 * Registry from a worker thread, checking that its name, id and spans reach the record. Another
 * checks how current_thread_name picks a name.
 */
#include "log/record.hpp"

#include <gtest/gtest.h>

#include <cstdio>
#include <regex>
#include <string>
#include <thread>
#include <vector>

#include "log/record_formatter.hpp"
#include "log/registry.hpp"
#include "log/stream_sink.hpp"

namespace trelvo::log {
namespace {

using namespace std::chrono;

// Builds an instant from a UTC day plus an offset, so local time zone settings play no part.
system_clock::time_point at(sys_days day, microseconds since_midnight) {
    return system_clock::time_point(day) + since_midnight;
}

// Removes SGR escape sequences, leaving the text the plain formatter would give.
std::string strip_ansi(const std::string& text) { return std::regex_replace(text, std::regex("\x1b\\[[0-9;]*m"), ""); }

// Listed innermost first, matching the order of the "in" lines in the output.
const std::vector<SpanEntry> two_spans{{"trelvo_lib::connection::agent", "forward_notifications"},
                                       {"trelvo_lib::connection::agent", "keep_grpc_alive"}};

struct LayoutCase {
    const char* name;
    RecordFields fields;
    std::string expected;
};

TEST(RecordLayout, MatchesGoldenText) {
    const auto t = at(2025y / March / 5, 14h + 7min + 9s + 123456us);
    // Fields are, in order: time, level, target, message, file, line, thread name, thread id,
    // spans, colour.
    const LayoutCase cases[] = {
        {"named thread, two spans",
         {t, Level::Info, "trelvo_lib", "Starting pelvoke-ui, version: 2.6.5", "src/lib/run.cpp", 42, "main", 1,
          two_spans, false},
         "  2025-03-05T14:07:09.123456Z  INFO trelvo_lib: Starting pelvoke-ui, version: 2.6.5\n"
         "    at src/lib/run.cpp:42 on main ThreadId(1)\n"
         "    in trelvo_lib::connection::agent::forward_notifications\n"
         "    in trelvo_lib::connection::agent::keep_grpc_alive\n"
         "\n"},
        {"unnamed thread, no span, message lines kept",
         {t, Level::Warn, "trelvo_lib::connection::grpc", "first\n  second ", "src/connection/grpc.cpp", 7, "", 12,
          {}, false},
         "  2025-03-05T14:07:09.123456Z  WARN trelvo_lib::connection::grpc: first\n  second \n"
         "    at src/connection/grpc.cpp:7 on ThreadId(12)\n"
         "\n"},
        {"level fields are five wide",
         {at(2024y / February / 29, 23h + 59min + 59s + 999999us), Level::Error, "trelvo", "", "m.cpp", 1, "w", 3,
          {}, false},
         "  2024-02-29T23:59:59.999999Z ERROR trelvo: \n"
         "    at m.cpp:1 on w ThreadId(3)\n"
         "\n"},
    };
    for (const auto& c : cases) EXPECT_EQ(format_record(c.fields), c.expected) << c.name;
}

TEST(RecordLayout, ColourStylesWithoutChangingTheText) {
    RecordFields fields{at(2025y / March / 5, 1s), Level::Debug, "trelvo", "hi", "a.cpp", 3, "main", 1, two_spans,
                        false};
    const std::string plain = format_record(fields);
    fields.colour = true;
    const std::string coloured = format_record(fields);
    EXPECT_NE(coloured, plain);
    // DEBUG is wrapped in code 34 and a reset, while the surrounding text stays unchanged.
    EXPECT_NE(coloured.find("\x1b[34mDEBUG\x1b[0m"), std::string::npos) << coloured;
    // Stripping the escapes must give back exactly the plain text, so colour never shifts spacing
    // or content.
    EXPECT_EQ(strip_ansi(coloured), plain);
    EXPECT_EQ(plain.find('\x1b'), std::string::npos);
}

TEST(RecordLayout, TimeStampIsUtcWithMicroseconds) {
    // The second case holds 123456789 ns, and the expected .123456 shows the digits are truncated,
    // not rounded. The first case is the epoch.
    const std::pair<system_clock::time_point, const char*> cases[] = {
        {system_clock::time_point{}, "1970-01-01T00:00:00.000000Z"},
        {at(2025y / March / 5, 14h + 7min + 9s) + nanoseconds(123456789), "2025-03-05T14:07:09.123456Z"},
        {at(2025y / December / 31, 23h + 59min + 59s + 999999us), "2025-12-31T23:59:59.999999Z"},
    };
    for (const auto& [time, text] : cases) EXPECT_EQ(format_utc_timestamp(time), text);
}

// The whole path a record takes: target, location, thread name and id, spans.
TEST(RecordLayout, RegistryWritesTheRecordOfTheCallingThread) {
    std::FILE* stream = std::tmpfile();
    ASSERT_NE(stream, nullptr);
    auto sink = std::make_shared<StreamSink>(stream);
    sink->set_formatter(std::make_unique<RecordFormatter>(false));
    auto filter = Filter::for_output(std::nullopt);
    ASSERT_TRUE(filter);
    const auto t = at(2025y / March / 5, 14h + 7min + 9s + 123456us);
    // The fixed clock makes the timestamp predictable; the filter is the default one for an unset
    // variable.
    Registry registry({std::make_shared<FilteredSink>(*filter, sink)}, [t] { return t; });

    std::uint64_t id = 0;
    std::thread worker([&] {
        // The name is set before the id is read, so both describe the same thread in the expected
        // "on" line.
        set_thread_name("tokio-runtime-worker");
        id = current_thread_id();
        Span outer("trelvo_lib::connection::agent", "keep_grpc_alive");
        {
            Span inner("trelvo_lib::connection::agent", "forward_notifications");
            registry.write(Level::Debug, "trelvo_lib::connection::agent", "src/connection/agent.cpp", 88, "inside");
        }
        // Trace is dropped by the DEBUG cap. The INFO record for another target passes the default
        // and still shows the outer span, because the inner span has closed.
        registry.write(Level::Trace, "trelvo_lib::connection::agent", "src/connection/agent.cpp", 89, "dropped");
        registry.write(Level::Info, "hyper", "h.rs", 5, "outside");
    });
    worker.join();

    std::string text(4096, '\0');
    std::rewind(stream);
    text.resize(std::fread(text.data(), 1, text.size(), stream));
    std::fclose(stream);
    const std::string thread = "tokio-runtime-worker ThreadId(" + std::to_string(id) + ")";
    EXPECT_EQ(text,
              "  2025-03-05T14:07:09.123456Z DEBUG trelvo_lib::connection::agent: inside\n"
              "    at src/connection/agent.cpp:88 on " + thread + "\n"
              "    in trelvo_lib::connection::agent::forward_notifications\n"
              "    in trelvo_lib::connection::agent::keep_grpc_alive\n"
              "\n"
              "  2025-03-05T14:07:09.123456Z  INFO hyper: outside\n"
              "    at h.rs:5 on " + thread + "\n"
              "    in trelvo_lib::connection::agent::keep_grpc_alive\n"
              "\n");
    // The worker's id must differ from the main thread's, so the id really is per thread.
    EXPECT_NE(id, current_thread_id());
}

}  // namespace
}  // namespace trelvo::log

namespace trelvo::log {
namespace {

// The main thread is expected to report "main" without any name being set.
TEST(ThreadContext, NamesThreadsAsTheReaderKnowsThem) {
    EXPECT_EQ(current_thread_name(), "main");
    struct Case {
        const char* name;
        const char* os_name;   // nullptr: left as inherited
        const char* own_name;  // nullptr: not set
        const char* expected;
    };
    const Case cases[] = {
        {"unnamed worker has no name", nullptr, nullptr, ""},
        {"OS name is used", "grpc_global_tim", nullptr, "grpc_global_tim"},
        {"own name wins", "grpc_global_tim", "agent-link", "agent-link"},
    };
    for (const auto& c : cases) {
        std::string seen;
        std::thread([&] {
            // This call form is the Linux one, where names are limited to 15 characters; the
            // sample name is exactly that long.
            if (c.os_name) pthread_setname_np(pthread_self(), c.os_name);
            // A name set through set_thread_name takes precedence over the operating system name.
            if (c.own_name) set_thread_name(c.own_name);
            seen = current_thread_name();
        }).join();
        EXPECT_EQ(seen, c.expected) << c.name;
    }
}

}  // namespace
}  // namespace trelvo::log
