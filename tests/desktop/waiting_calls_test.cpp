// What a window's calls hold while they wait for their answer: each call
// counts, with its bytes and the answer it is owed, from the moment it is
// taken until its answer goes out; past either bound a call is refused
// before anything is kept for it, and each answer frees exactly its own part.

#include <gtest/gtest.h>

#include <vector>

#include "desktop/page_limits.hpp"
#include "desktop/waiting_calls.hpp"

namespace trelvo::desktop {
namespace {

TEST(WaitingCalls, CountUntilAnsweredAndRefuseTheOneTooMany) {
    WaitingCalls waiting;
    std::vector<WaitingCalls::Share> shares(kMaxWaitingCalls + 1, WaitingCalls::Share{.window = "main"});
    for (std::size_t i = 0; i < kMaxWaitingCalls; ++i) ASSERT_TRUE(waiting.admit(shares[i], 10)) << i;
    auto refused = waiting.admit(shares.back(), 10);
    ASSERT_FALSE(refused);
    EXPECT_EQ(refused.error().message, "too many calls are waiting for an answer: 128 already; try again later");
    EXPECT_FALSE(shares.back().counted);

    // Another window has room of its own.
    WaitingCalls::Share other{.window = "other"};
    EXPECT_TRUE(waiting.admit(other, 10));

    waiting.answered(shares.front());
    waiting.answered(shares.front());  // told twice, freed once
    EXPECT_EQ(waiting.calls("main"), kMaxWaitingCalls - 1);
    EXPECT_TRUE(waiting.admit(shares.back(), 10));
    EXPECT_EQ(waiting.calls("main"), kMaxWaitingCalls);
}

TEST(WaitingCalls, BytesKeptForACallAreFreedWithItsAnswer) {
    WaitingCalls waiting;
    WaitingCalls::Share read{.window = "main"};
    WaitingCalls::Share image{.window = "main"};
    ASSERT_TRUE(waiting.admit(read, 100));
    // The answer a file read will carry, kept before the read starts.
    ASSERT_TRUE(waiting.hold(read, kMaxWaitingBytes - 200));
    auto too_much = waiting.admit(image, 101);
    ASSERT_FALSE(too_much);
    EXPECT_EQ(too_much.error().message,
              "too much data waits for an answer: this window's calls hold 33554332 bytes and this one needs 101, "
              "at most 32 MiB; try again later");
    EXPECT_FALSE(waiting.hold(read, 101));
    EXPECT_TRUE(waiting.admit(image, 100));
    EXPECT_EQ(waiting.bytes("main"), kMaxWaitingBytes);

    waiting.answered(read);
    EXPECT_EQ(waiting.bytes("main"), 100u);
    EXPECT_EQ(waiting.calls("main"), 1u);
    waiting.answered(image);
    EXPECT_EQ(waiting.bytes("main"), 0u);
    EXPECT_EQ(waiting.calls("main"), 0u);
}

}  // namespace
}  // namespace trelvo::desktop
