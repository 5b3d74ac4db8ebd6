#pragma once
// The bridge for real: the Qt application with a page of our own, served
// from an embedded table, driven through the same bridge module the real
// page imports. Runs on the offscreen platform (no display needed). One
// application per test program, shared by every suite.

#include <gtest/gtest.h>
#include <time.h>

#include <chrono>
#include <condition_variable>
#include <filesystem>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "desktop/app.hpp"
#include "desktop/qt/testing.hpp"

namespace trelvo::desktop::bridge_fixture {

using namespace std::chrono_literals;

// A bound so a broken bridge fails the test instead of hanging it.
constexpr auto kLimit = std::chrono::milliseconds(30s);

// A 1x1 PNG, as JS text giving its Base64.
extern const std::string kPng1x1;

struct Report {
    bool ok = false;
    std::string value;
};

// Everything the page reported, by name (main thread only).
std::map<std::string, Report>& reports();

struct SetupSeen {
    bool ran = false;
    bool main_existed = false;
    bool main_visible = true;
};
extern SetupSeen setup_seen;

// Calls of "hold" wait here for their answer until the test gives it (main thread).
std::vector<Answer>& held();

// Tasks of "wait_in_task" wait on the task pool until it opens.
class Gate {
public:
    void pass();
    void open();
    void close();

private:
    std::mutex mutex_;
    std::condition_variable opened_;
    bool open_ = true;
};
Gate& task_gate();

// The most time the main thread spent working while a task posted to it
// waited to run, as long as the watch lives: what a command holding the main
// thread costs everything else. Time the thread spends waiting for the CPU
// on a loaded machine does not count. Made on the main thread.
class MainThreadWatch {
public:
    MainThreadWatch();
    ~MainThreadWatch();
    // Stops watching.
    std::chrono::milliseconds longest();

private:
    // Shared with the probes, which may run after the watch is gone.
    struct State {
        clockid_t main_clock{};  // the main thread's CPU time
        std::mutex mutex;
        std::condition_variable changed;
        bool stop = false;
        std::chrono::nanoseconds longest{};
        std::optional<std::chrono::nanoseconds> waiting;  // the main thread's time when a probe still waiting was posted
    };
    static void watch(const std::shared_ptr<State>& state);
    static std::chrono::nanoseconds cpu_time(clockid_t clock);

    std::shared_ptr<State> state_ = std::make_shared<State>();
    std::thread thread_;
};

class Bridge : public ::testing::Test {
public:
    static void SetUpTestSuite();

    static std::string program_dir();
    static AppHandle handle() { return app_->handle(); }
    static Window main_window() { return *handle().get_window("main"); }

    // Runs `work` (a JS expression giving a promise) in the page and waits for its report.
    static Report run(const std::string& name, const std::string& work,
                      std::chrono::milliseconds limit = kLimit);

    static App* app_;
    static std::filesystem::path icons_;
};

}  // namespace trelvo::desktop::bridge_fixture
