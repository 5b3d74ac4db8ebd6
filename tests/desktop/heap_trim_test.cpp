// Freed heap memory is given back once the window's surfaces stop changing:
// once per quiet spell, at the latest after a bound while changes go on, and
// never when nothing changed.

#include <gtest/gtest.h>

#include <QCoreApplication>

#include <chrono>

#include "desktop/qt/heap_trim.hpp"
#include "desktop/qt/testing.hpp"

using namespace std::chrono_literals;
using trelvo::desktop::qt::HeapTrim;
using trelvo::desktop::qt::testing::process_events_until;

namespace {

QCoreApplication& application() {
    static int argc = 1;
    static char name[] = "heap_trim_test";
    static char* argv[] = {name, nullptr};
    static auto* app = QCoreApplication::instance() ? QCoreApplication::instance() : new QCoreApplication(argc, argv);
    return *app;
}

struct Counted {
    int trims = 0;
    HeapTrim trim{50ms, 300ms, [this] { ++trims; }};
};

}  // namespace

TEST(HeapTrim, TrimsOnceAfterABurstOfChangesGoesQuiet) {
    application();
    Counted c;
    for (int i = 0; i < 5; ++i) c.trim.surfaces_changed();
    EXPECT_EQ(c.trims, 0);
    ASSERT_TRUE(process_events_until([&] { return c.trims > 0; }, 5s));
    process_events_until([] { return false; }, 150ms);
    EXPECT_EQ(c.trims, 1);
}

TEST(HeapTrim, ChangesThatGoOnAreTrimmedAtTheLatestAfterTheBound) {
    application();
    Counted c;
    const auto until = std::chrono::steady_clock::now() + 1s;
    while (std::chrono::steady_clock::now() < until) {
        c.trim.surfaces_changed();
        process_events_until([] { return false; }, 20ms);
    }
    EXPECT_GE(c.trims, 1);
}

TEST(HeapTrim, NothingChangedNothingTrimmed) {
    application();
    Counted c;
    process_events_until([] { return false; }, 200ms);
    EXPECT_EQ(c.trims, 0);
}
