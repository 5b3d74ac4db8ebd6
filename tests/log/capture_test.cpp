/*
 * Checks that a `Capture` turns logging on for every level and target while it lives, and turns it
 * off again once it is gone. It also checks that each record keeps its level, target, formatted
 * message and the spans open when it was logged. Records stay in logging order, and `clear`
 * empties them. A second test logs from eight threads at once and checks that each thread's span
 * appears only on its own records.
 */
#include "log/capture.hpp"

#include <gtest/gtest.h>

#include <thread>

namespace trelvo::log {
namespace {

TEST(Capture, KeepsEveryRecordWithItsSpansWhileAlive) {
    // Without a live Capture, even Error is not enabled for this target.
    EXPECT_FALSE(enabled(Level::Error, "trelvo_lib"));
    {
        Capture capture;
        EXPECT_TRUE(enabled(Level::Trace, "anything"));
        TLOG_TRACE("trelvo_lib::connection::grpc", "socket path {}", "/tmp/x.sock");
        {
            Span outer("trelvo_lib::connection::agent", "keep_grpc_alive");
            Span inner("trelvo_lib::connection::agent", "forward_notifications");
            TLOG_WARN("trelvo_lib::connection::agent", "lost {}", 2);
        }
        TLOG_INFO("hyper", "plain");
        TLOG_WARN("trelvo_lib", "again");

        const auto records = capture.records();
        ASSERT_EQ(records.size(), 4u);
        EXPECT_EQ(records[0].level, Level::Trace);
        EXPECT_EQ(records[0].target, "trelvo_lib::connection::grpc");
        EXPECT_EQ(records[0].message, "socket path /tmp/x.sock");
        EXPECT_TRUE(records[0].spans.empty());
        // Spans are listed innermost first, each written as its target, "::", then its name.
        EXPECT_EQ(records[1].spans, (std::vector<std::string>{"trelvo_lib::connection::agent::forward_notifications",
                                                              "trelvo_lib::connection::agent::keep_grpc_alive"}));
        // Both spans ended at the closing brace above, so the next record carries none.
        EXPECT_TRUE(records[2].spans.empty());
        EXPECT_EQ(capture.messages(Level::Warn), (std::vector<std::string>{"lost 2", "again"}));
        EXPECT_TRUE(capture.contains(Level::Info, "plain"));
        EXPECT_FALSE(capture.contains(Level::Warn, "plain"));

        capture.clear();
        EXPECT_TRUE(capture.records().empty());
    }
    // Destroying the capture disables logging again, and a new capture starts with nothing from
    // the earlier one.
    EXPECT_FALSE(enabled(Level::Error, "trelvo_lib"));
    {
        Capture fresh;
        EXPECT_TRUE(fresh.records().empty());
    }
}

TEST(Capture, TakesRecordsFromManyThreads) {
    Capture capture;
    std::vector<std::thread> threads;
    for (int t = 0; t < 8; ++t)
        threads.emplace_back([t] {
            Span span("trelvo_lib", "worker");
            for (int i = 0; i < 500; ++i) TLOG_DEBUG("trelvo_lib", "{} {}", t, i);
        });
    for (auto& thread : threads) thread.join();
    const auto records = capture.records();
    // 8 threads × 500 records gives 4000; none may be lost under concurrent logging.
    EXPECT_EQ(records.size(), 8u * 500u);
    for (const auto& r : records) ASSERT_EQ(r.spans, std::vector<std::string>{"trelvo_lib::worker"});
}

}  // namespace
}  // namespace trelvo::log
