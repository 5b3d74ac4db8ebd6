// The thread that builds the application context has the stack it was promised.

#include <gtest/gtest.h>
#include <pthread.h>

#include <string>
#include <thread>

#include "lib/large_stack_thread.hpp"

TEST(LargeStackThread, RunsTheWorkOnANamedThreadWithEightMebibytesAndWaits) {
    std::size_t stack = 0;
    std::string name;
    std::thread::id worker;
    auto ran = trelvo::lib::run_on_large_stack("app-context", [&] {
        pthread_attr_t attr;
        ASSERT_EQ(pthread_getattr_np(pthread_self(), &attr), 0);
        pthread_attr_getstacksize(&attr, &stack);
        pthread_attr_destroy(&attr);
        char buffer[16] = {};
        pthread_getname_np(pthread_self(), buffer, sizeof buffer);
        name = buffer;
        worker = std::this_thread::get_id();
    });
    ASSERT_TRUE(ran);
    // Joined before returning: everything the work wrote is visible here.
    EXPECT_GE(stack, 8u * 1024 * 1024);
    EXPECT_EQ(name, "app-context");
    EXPECT_NE(worker, std::this_thread::get_id());
}
