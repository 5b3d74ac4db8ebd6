// The dial: only root or our own user may serve the agent's socket, and the
// connector's failures say what went wrong.

#include <unistd.h>

#include <atomic>

#include "connection/socket_dial.hpp"
#include "link_fixture.hpp"

namespace trelvo::testing {
namespace {

TEST(PeerCheck, AcceptsRootAndOurselvesOnly) {
    struct Case {
        uid_t peer, self;
        bool accepted;
    };
    for (const auto& c : {Case{0, 501, true}, Case{501, 501, true}, Case{502, 501, false}, Case{0, 0, true},
                          Case{501, 0, false}}) {
        auto checked = connection::check_peer(c.peer, c.self, "/run/agent.sock");
        EXPECT_EQ(checked.has_value(), c.accepted) << c.peer << " as " << c.self;
        if (!checked) {
            EXPECT_EQ(checked.error().message, "refusing the agent at /run/agent.sock: it runs as uid " +
                                                   std::to_string(c.peer) + ", not as root or as uid " +
                                                   std::to_string(c.self));
        }
    }
}

TEST(Dial, FailuresNameTheCause) {
    TempSocketPath dir;
    struct Case {
        std::string path;
        std::string message_part;
    };
    for (const auto& c : {Case{dir.path(), "No such file or directory"}, Case{"", "cannot connect to : "},
                          Case{"/tmp/" + std::string(120, 'x'), "socket path is too long"}}) {
        auto fd = connection::dial_unix_socket(c.path);
        ASSERT_FALSE(fd.has_value()) << c.path;
        EXPECT_NE(fd.error().message.find(c.message_part), std::string::npos) << fd.error().message;
    }
}

// The process's own peer is accepted; the default path is used when the
// variable is unset.
TEST_F(LinkTest, DialReadsTheSocketPathOnEveryDialAndFallsBack) {
    ASSERT_TRUE(agent.start());
    auto connection = make_connection();
    auto fd = connection->handle_connection();
    ASSERT_TRUE(fd.has_value()) << fd.error().message;
    ::close(*fd);
    EXPECT_EQ(count(log::Level::Debug, "socket path: " + socket.path()), 1u);

    env.erase("TRELVO_SOCKET");
    auto fallback = connection->handle_connection();
    ASSERT_FALSE(fallback.has_value());
    EXPECT_EQ(count(log::Level::Debug, "socket path: /Library/Application Support/Brevint/agent.sock"), 1u);

    env["TRELVO_SOCKET"] = std::string("\xff\xfe", 2);  // not UTF-8: as if unset
    (void)connection->handle_connection();
    EXPECT_EQ(count(log::Level::Debug, "socket path: /Library/Application Support/Brevint/agent.sock"), 2u);
}

// While the agent is away every call dials and caches nothing; the first
// failed dial is logged inside the connection span, the same failure again
// is not. Callers that meet once the agent is there share one dial.
TEST_F(LinkTest, ConnectionDialsUntilOneSucceedsThenSharesIt) {
    auto connection = make_connection();
    ASSERT_FALSE(connection->connection().has_value());
    ASSERT_FALSE(connection->connection().has_value());
    ASSERT_FALSE(connection->connection().has_value());

    const std::string path = socket.path();
    const std::vector<std::pair<log::Level, std::string>> one_dial = {
        {log::Level::Debug, "Attempting to establish connection"},
        {log::Level::Debug, "socket path: " + path},
        {log::Level::Trace, "Connecting to trelvo UDS: " + path},
        {log::Level::Error, "Failed to connect to trelvo: transport error: caused by: cannot connect to " + path + ": "},
    };
    const auto records = capture.records();
    ASSERT_EQ(records.size(), one_dial.size());
    for (std::size_t i = 0; i < records.size(); ++i) {
        const auto& [level, text] = one_dial[i % one_dial.size()];
        EXPECT_EQ(records[i].level, level) << i;
        EXPECT_TRUE(records[i].message.starts_with(text)) << records[i].message;
        EXPECT_EQ(records[i].target, "trelvo_lib::connection::conn") << i;
        EXPECT_EQ(records[i].spans, std::vector<std::string>{"trelvo_lib::connection::conn::ConnectionManager->connection()"})
            << i;
    }

    ASSERT_TRUE(agent.start());
    capture.clear();
    std::vector<std::thread> callers;
    std::atomic<int> connected = 0;
    for (int i = 0; i < 4; ++i)
        callers.emplace_back([&] {
            if (connection->connection()) ++connected;
        });
    for (auto& t : callers) t.join();
    EXPECT_EQ(connected, 4);
    // The attempt came within the run of failures; its success is written.
    EXPECT_EQ(count(log::Level::Debug, "Attempting to establish connection"), 0u);
    EXPECT_EQ(count(log::Level::Debug, "Connected to trelvo"), 1u);
}

}  // namespace
}  // namespace trelvo::testing
