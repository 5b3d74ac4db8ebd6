// Accepting a notification: the request names the notification and the user
// as far as the user database knows them, and the caller learns the outcome.

#include "link_fixture.hpp"

namespace trelvo::testing {
namespace {

using log::Level;

// found and missing build what an injected look-up returns: a value, or an error carrying the
// given message.
Result<std::string> found(std::string value) { return value; }
Result<std::string> missing(std::string message) { return fail(std::move(message)); }

// login and full are fed to the client's look-ups. has_user, real_name and username are what the
// sent request must carry.
struct UserCase {
    const char* name;
    Result<std::string> login;
    Result<std::string> full;
    bool has_user;
    std::optional<std::string> real_name;
    std::string username;
    Level level;         // of the record about the look-ups
    std::string record;  // empty: none
};

void PrintTo(const UserCase& c, std::ostream* os) { *os << c.name; }

class Accept : public LinkTest, public ::testing::WithParamInterface<UserCase> {};

TEST_P(Accept, CarriesTheIdAndTheUserAsFarAsKnown) {
    const auto& c = GetParam();
    ASSERT_TRUE(agent.start());
    // The client gets the case's two results in place of the user database look-ups, login name
    // first.
    make_client({[&] { return c.login; }, [&] { return c.full; }});

    auto accepted = client->dismiss_notification("n-42");
    ASSERT_TRUE(accepted.has_value()) << accepted.error().message;
    EXPECT_EQ(*accepted, "n-42");

    const auto requests = agent.accepts();
    ASSERT_EQ(requests.size(), 1u);
    const auto& request = requests[0];
    EXPECT_EQ(request.notification_id(), "n-42");
    ASSERT_EQ(request.has_user(), c.has_user);
    if (c.has_user) {
        EXPECT_EQ(request.user().username(), c.username);
        EXPECT_EQ(request.user().has_real_name(), c.real_name.has_value());
        if (c.real_name) {
            EXPECT_EQ(request.user().real_name(), *c.real_name);
        }
    }
    // Only Warn and Error are checked. The case's level must hold exactly its record, and the
    // other checked level nothing. With an empty record, neither level may hold any message.
    for (auto level : {Level::Warn, Level::Error}) {
        const auto messages = capture.messages(level);
        if (level == c.level && !c.record.empty()) {
            EXPECT_EQ(messages, std::vector<std::string>{c.record});
        } else {
            EXPECT_TRUE(messages.empty()) << messages.front();
        }
    }
}

// A failed login name drops the user from the request even when the full name was found. A failed
// full name alone leaves the user without real_name. Two failures give one Error record joining
// both messages with a comma.
INSTANTIATE_TEST_SUITE_P(
    Lookups, Accept,
    ::testing::Values(
        UserCase{"both_found", found("jdoe"), found("Jane Doe"), true, "Jane Doe", "jdoe", Level::Warn, ""},
        UserCase{"no_full_name", found("jdoe"), missing("no full name"), true, std::nullopt, "jdoe", Level::Warn,
                 "Failed to get real name for user jdoe: no full name"},
        UserCase{"no_login_name", missing("no entry"), found("Jane Doe"), false, std::nullopt, "", Level::Warn,
                 "Failed to get username for Jane Doe: no entry"},
        UserCase{"neither", missing("no entry"), missing("no full name"), false, std::nullopt, "", Level::Error,
                 "Failed to get username and real name: no entry, no full name"}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(AcceptEncoding, WritesIdAndUserOnlyAsPresent) {
    struct Case {
        const char* name;
        std::string id;
        // An outer nullopt sends no user. An inner nullopt sends a user with no real_name set, and
        // an inner empty string sets real_name to empty.
        std::optional<std::optional<std::string>> user;  // absent, or a user with this full name
        std::string bytes;
    };
    // An empty id adds no bytes, yet an empty user and an explicitly empty real name each do, so
    // the encoding tells unset from empty for those two.
    const Case cases[] = {
        {"nothing", "", std::nullopt, ""},
        {"id_only", "abc", std::nullopt, std::string("\x0a\x03" "abc", 5)},
        {"empty_user", "", std::optional<std::string>(), std::string("\x12\x00", 2)},
        {"empty_full_name", "", std::optional<std::string>(""), std::string("\x12\x02\x0a\x00", 4)},
    };
    for (const auto& c : cases) {
        agent::v1::AcceptNotificationRequest request;
        request.set_notification_id(c.id);
        if (c.user) {
            auto* user = request.mutable_user();
            if (*c.user) user->set_real_name(**c.user);
        }
        EXPECT_EQ(request.SerializeAsString(), c.bytes) << c.name;
    }
}

// An empty id is sent and returned as empty. A refused accept becomes an error whose display joins
// the status code's name and its message with a colon.
TEST_F(LinkTest, AcceptGivesBackTheIdExactlyAndTheAgentsErrorAsText) {
    ASSERT_TRUE(agent.start());
    make_client();
    auto empty = client->dismiss_notification("");
    ASSERT_TRUE(empty.has_value());
    EXPECT_EQ(*empty, "");
    EXPECT_EQ(agent.accepts().at(0).notification_id(), "");

    agent.set_accept_status(grpc::Status(grpc::StatusCode::FAILED_PRECONDITION, "already accepted"));
    auto refused = client->dismiss_notification("n-1");
    ASSERT_FALSE(refused.has_value());
    EXPECT_EQ(refused.error().display(), "FailedPrecondition: already accepted");
}

// With no agent started the dial fails, and the connection error is kept as the only cause behind
// a plain transport error.
TEST_F(LinkTest, AcceptWithoutAgentFailsWithTheConnectionError) {
    make_client();
    auto result = client->dismiss_notification("n-1");
    ASSERT_FALSE(result.has_value());
    EXPECT_EQ(result.error().display(), "transport error");
    ASSERT_EQ(result.error().causes.size(), 1u);
    EXPECT_NE(result.error().causes[0].find("cannot connect to " + socket.path()), std::string::npos);
}

}  // namespace
}  // namespace trelvo::testing
