/*
 * Builds the one application that every Bridge suite shares, and gives the tests ways to drive its
 * page and see what comes back. SetUpTestSuite builds the app with fixture_commands as its command
 * handler. run() injects a script into the main window and polls reports(), which the
 * fixture_report command fills, while processing events. held(), task_gate() and the hold_main
 * command let tests keep calls, tasks or the main thread waiting. MainThreadWatch measures, from a
 * thread of its own, how long the main thread stays busy.
 */
#include "bridge_fixture.hpp"

#include <nlohmann/json.hpp>

#include <QCoreApplication>
#include <QMetaObject>

#include <pthread.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <algorithm>
#include <fstream>
#include <memory>
#include <stdexcept>
#include <string>

#include "config/app_context.hpp"
#include "desktop/json_args.hpp"

namespace trelvo::testing {
const desktop::AssetTable& fixture_assets();
}

namespace trelvo::desktop::bridge_fixture {

namespace fs = std::filesystem;
using qt::testing::process_events_until;

// Kept with its single quotes so it splices straight into a script as a string literal, as in
// atob(" + kPng1x1 + ").
const std::string kPng1x1 =
    "'iVBORw0KGgoAAAANSUhEUgAAAAEAAAABCAYAAAAfFcSJAAAADUlEQVR42mNk+M9QDwADhgGAWjR9awAAAABJRU5ErkJggg=='";

// A function-local static, so it exists before any suite's setup needs it; run(), the tests and
// the fixture_report command all reach this same map.
std::map<std::string, Report>& reports() {
    static std::map<std::string, Report> r;
    return r;
}

// Written by the setup hook while SetUpTestSuite builds the application, and after that only read
// by the tests.
SetupSeen setup_seen;

// Answers moved here stay unanswered until a test resolves them; the test then clears the vector
// so the next test starts with none.
std::vector<Answer>& held() {
    static std::vector<Answer> h;
    return h;
}

// Blocks the calling pool thread while the gate is closed; the predicate form checks open_ under
// the lock, so a spurious wake or an open() that came before the wait is not lost.
void Gate::pass() {
    std::unique_lock lock(mutex_);
    opened_.wait(lock, [&] { return open_; });
}

// notify_all, not notify_one: every task parked in pass() must go on.
void Gate::open() {
    std::lock_guard lock(mutex_);
    open_ = true;
    opened_.notify_all();
}

// Only flips the flag: tasks already past pass() go on, and later ones block until open().
void Gate::close() {
    std::lock_guard lock(mutex_);
    open_ = false;
}

// Starts open (open_ = true), so wait_in_task runs straight through unless a test closes the gate
// first.
Gate& task_gate() {
    static Gate gate;
    return gate;
}

// Must run on the main thread, because pthread_self() here picks whose CPU clock the probes read;
// the watcher thread gets its own copy of the shared state.
MainThreadWatch::MainThreadWatch() {
    pthread_getcpuclockid(pthread_self(), &state_->main_clock);
    thread_ = std::thread([state = state_] { watch(state); });
}

// Stops the watcher and joins it; a std::thread still joinable when destroyed ends the program.
MainThreadWatch::~MainThreadWatch() { (void)longest(); }

// Reads a thread CPU-time clock, so time the main thread spends descheduled does not count; 1 s
// and 500000 ns give 1000500000 ns.
std::chrono::nanoseconds MainThreadWatch::cpu_time(clockid_t clock) {
    timespec now{};
    clock_gettime(clock, &now);
    return std::chrono::seconds(now.tv_sec) + std::chrono::nanoseconds(now.tv_nsec);
}

// A probe still queued is counted up to now here, since its own measure could land after this
// returns; a second call finds stop set and the thread joined, and returns the same figure.
std::chrono::milliseconds MainThreadWatch::longest() {
    {
        std::lock_guard lock(state_->mutex);
        // A probe still waiting has waited this long at least.
        if (!state_->stop && state_->waiting) {
            state_->longest = std::max(state_->longest, cpu_time(state_->main_clock) - *state_->waiting);
        }
        // stop is set under the lock and notified, so the watcher leaves either of its waits at
        // once; the join happens outside the lock so the watcher can take the lock and see stop.
        state_->stop = true;
        state_->changed.notify_all();
    }
    if (thread_.joinable()) thread_.join();
    std::lock_guard lock(state_->mutex);
    return std::chrono::duration_cast<std::chrono::milliseconds>(state_->longest);
}

// Each turn posts one probe to the main thread's queue and notes the main thread's CPU time; when
// the probe runs, it records the CPU time the main thread used in between. Posted at 40 ms and run
// at 55 ms of main-thread CPU gives 15 ms.
void MainThreadWatch::watch(const std::shared_ptr<State>& state) {
    std::unique_lock lock(state->mutex);
    while (!state->stop) {
        const auto posted = cpu_time(state->main_clock);
        state->waiting = posted;
        // Unlocked while posting so the probe, which may run at once on the main thread, can take
        // the mutex.
        lock.unlock();
        QMetaObject::invokeMethod(
            qApp,
            [state, posted] {
                std::lock_guard ran(state->mutex);
                state->longest = std::max(state->longest, cpu_time(state->main_clock) - posted);
                state->waiting.reset();
                state->changed.notify_all();
            },
            Qt::QueuedConnection);
        lock.lock();
        // Waits until the probe has run, or until stop, so at most one probe from this watcher is
        // queued at a time.
        state->changed.wait(lock, [&] { return !state->waiting || state->stop; });
        // Probes a few milliseconds apart are plenty; the main thread is not to be flooded.
        state->changed.wait_for(lock, 2ms, [&] { return state->stop; });
    }
}

namespace {

// Returns true for each name it handles and false for any other.
bool fixture_commands(CommandCall& call) {
    if (call.name == "hold") {
        // The answer moves into held(), and the call stays waiting until a test resolves it.
        held().push_back(std::move(call.answer));
        return true;
    }
    if (call.name == "fixture_report") {
        // Expects an object with name, ok and value; a report under a name already present
        // replaces the earlier one.
        auto args = nlohmann::json::parse(call.arguments);
        reports()[args["name"].get<std::string>()] = {args["ok"].get<bool>(), args["value"].get<std::string>()};
        call.answer.resolve("null");
        return true;
    }
    if (call.name == "echo_json") {
        // Returns the argument text unchanged, so keys come back in the order they were sent.
        call.answer.resolve(call.arguments);
        return true;
    }
    if (call.name == "fail_please") {
        call.answer.reject("it failed: on purpose");
        return true;
    }
    if (call.name == "answer_later") {
        // The answer moves into a detached thread and is resolved there, off the main thread.
        std::thread([r = std::move(call.answer)]() mutable { r.resolve("\"late\""); }).detach();
        return true;
    }
    if (call.name == "who_am_i") {
        nlohmann::ordered_json who{{"label", call.access.window_label},
                                   {"origin", call.access.origin},
                                   {"local", call.access.local}};
        call.answer.resolve(who.dump());
        return true;
    }
    // The keys the command's arguments have, as the command table reads them.
    if (call.name == "count_keys") {
        // Reads the arguments as page commands do; a missing or non-text "first" is rejected with
        // the reader's message, and otherwise the answer is the count of top-level keys.
        auto args = Args::for_page_command(call.name, call.arguments);
        auto first = args.text("first");
        if (!first) call.answer.reject(first.error().message);
        else call.answer.resolve(std::to_string(args.object().size()));
        return true;
    }
    if (call.name == "throw_in_task") {
        // The answer moves into the task, which throws before answering; only a failure to queue
        // is reported here, as a test failure.
        auto queued = Bridge::handle().run_task([answer = std::move(call.answer)] { throw std::runtime_error("boom"); });
        if (!queued) ADD_FAILURE() << queued.error().message;
        return true;
    }
    if (call.name == "wait_in_task") {
        // Shared so that both the task and the failure path below can reach the one answer after
        // it has moved out of call.
        auto shared = std::make_shared<Answer>(std::move(call.answer));
        auto queued = Bridge::handle().run_task([shared] {
            task_gate().pass();
            shared->resolve("\"ran\"");
        });
        if (!queued) shared->reject(queued.error().message);
        return true;
    }
    // A call that holds the main thread as long as it asks, the slowest a
    // command could be.
    if (call.name == "hold_main") {
        // Sleeps for the requested time: {"ms": 200} keeps this handler busy for 200 ms.
        std::this_thread::sleep_for(std::chrono::milliseconds(nlohmann::json::parse(call.arguments)["ms"].get<int>()));
        call.answer.resolve("null");
        return true;
    }
    return false;
}

}  // namespace

App* Bridge::app_ = nullptr;
fs::path Bridge::icons_;

void Bridge::SetUpTestSuite() {
    // Each suite deriving from Bridge, such as BridgeCalls, calls this again; the early return
    // keeps one application per program.
    if (app_ != nullptr) return;
    // The application is never torn down, as in the program; the engine's
    // threads may still be drawing while the libraries unload at exit, so
    // leave before they do, with the tests' verdict.
    std::atexit([] {
        std::fflush(nullptr);
        std::_Exit(::testing::UnitTest::GetInstance()->Passed() ? 0 : 1);
    });
    ::setenv("QT_QPA_PLATFORM", "offscreen", 0);
    icons_ = fs::path(program_dir()) / "icons";
    fs::create_directories(icons_);
    // Each case runs in a process of its own, beside the others, and they
    // all write this file: it is replaced whole, so a reader never finds it empty.
    const auto written = icons_ / ("fixture.txt." + std::to_string(::getpid()));
    // "hi" is the bytes 104 and 105 that the read_file_in_scope case expects.
    std::ofstream(written) << "hi";
    fs::rename(written, icons_ / "fixture.txt");

    auto context = config::build_app_context();
    context.assets = &trelvo::testing::fixture_assets();
    auto built = Builder()
                     .plugin(Plugin::Shell)
                     .plugin(Plugin::FileSystem)
                     .setup([](App& app) -> Result<void> {
                         auto main = app.handle().get_window("main");
                         // value_or(true) counts an unreadable visibility as visible, so the
                         // hidden-at-start check fails instead of passing.
                         setup_seen = {true, main.has_value(), main && main->is_visible().value_or(true)};
                         return {};
                     })
                     .invoke_handler(fixture_commands)
                     .build(std::move(context));
    // A failed ASSERT returns from SetUpTestSuite early, leaving app_ null.
    ASSERT_TRUE(built.has_value()) << built.error().debug();
    app_ = new App(std::move(*built));
    // Waits for the page's "loaded" report, so tests start with the page ready.
    ASSERT_TRUE(process_events_until([] { return reports().contains("loaded"); }, kLimit))
        << "the fixture page never reported in";
}

// Resolved through /proc, so Linux only; the icons directory sits beside the test binary.
std::string Bridge::program_dir() { return fs::read_symlink("/proc/self/exe").parent_path().string(); }

Report Bridge::run(const std::string& name, const std::string& work, std::chrono::milliseconds limit) {
    // Erased first, so a report left by an earlier run under the same name is not taken for this
    // one.
    reports().erase(name);
    // The name is JSON-escaped into a JS string literal, and work runs inside an async arrow, so a
    // synchronous throw becomes a rejection reported like any other.
    qt::testing::run_script(main_window(),
                            "window.report(" + nlohmann::json(name).dump() + ", (async () => " + work + ")())");
    bool arrived = process_events_until([&] { return reports().contains(name); }, limit);
    // A timeout comes back as a failed report whose text marks that nothing arrived.
    if (!arrived) return {false, "<no report from the page>"};
    return reports()[name];
}

}  // namespace trelvo::desktop::bridge_fixture
