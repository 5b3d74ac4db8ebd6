// The page of a window kept the application's page for real, on the
// offscreen platform with the bridge fixture page: documents that are not the
// page are refused, a page that stops answering has its renderer ended and
// comes back, and a page lost is loaded again once.

#include <gtest/gtest.h>
#include <signal.h>
#include <nlohmann/json.hpp>

#include <cstdio>
#include <cstdlib>
#include <map>
#include <string>

#include "config/app_context.hpp"
#include "desktop/app.hpp"
#include "desktop/qt/testing.hpp"

namespace trelvo::testing {
const desktop::AssetTable& fixture_assets();
}

namespace trelvo::desktop {
namespace {

using namespace std::chrono_literals;
using qt::testing::process_events_until;

constexpr auto kLimit = 30s;

struct Report {
    bool ok = false;
    std::string value;
};

// What the page reported, by name, and how many times the page said it loaded (main thread only).
std::map<std::string, Report>& reports() {
    static std::map<std::string, Report> r;
    return r;
}
int loads = 0;

bool fixture_commands(CommandCall& call) {
    if (call.name != "fixture_report") return false;
    auto args = nlohmann::json::parse(call.arguments);
    const auto name = args["name"].get<std::string>();
    if (name == "loaded") ++loads;
    reports()[name] = {args["ok"].get<bool>(), args["value"].get<std::string>()};
    call.answer.resolve("null");
    return true;
}

class Page : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        if (app_ != nullptr) return;
        // As in the program, the application is never torn down: leave before the engine's threads do.
        std::atexit([] {
            std::fflush(nullptr);
            std::_Exit(::testing::UnitTest::GetInstance()->Passed() ? 0 : 1);
        });
        ::setenv("QT_QPA_PLATFORM", "offscreen", 0);
        auto context = config::build_app_context();
        context.assets = &trelvo::testing::fixture_assets();
        auto built = Builder().invoke_handler(fixture_commands).build(std::move(context));
        ASSERT_TRUE(built.has_value()) << built.error().debug();
        app_ = new App(std::move(*built));
        ASSERT_TRUE(process_events_until([] { return loads > 0; }, kLimit)) << "the fixture page never reported in";
    }

    static Window main_window() { return *app_->handle().get_window("main"); }

    // Runs `work` (a JS expression giving a promise) in the page and waits for its report.
    static Report run(const std::string& name, const std::string& work) {
        reports().erase(name);
        qt::testing::run_script(main_window(), "window.report(" + nlohmann::json(name).dump() + ", (async () => " +
                                                   work + ")())");
        if (!process_events_until([&] { return reports().contains(name); }, kLimit)) {
            return {false, "<no report from the page>"};
        }
        return reports()[name];
    }

    // Marks the document now shown, so a test can tell whether it is still the same one.
    static void mark_document() { qt::testing::run_script(main_window(), "window.marked = true"); }
    static bool same_document() { return run("marked", "Promise.resolve(window.marked === true)").value == "true"; }

    // Waits for the page loaded anew to report in.
    static bool back_after(int loads_before) {
        return process_events_until([&] { return loads > loads_before; }, kLimit) &&
               run("back", "bridge.invoke('plugin:app|name')").ok;
    }

    static App* app_;
};
App* Page::app_ = nullptr;

struct Stray {
    const char* name;
    std::string navigate;  // page script that takes the main frame elsewhere
    bool loaded_again;     // the document took the frame, and the page had to come back
};

void PrintTo(const Stray& s, std::ostream* os) { *os << s.name; }

class StrayDocuments : public Page, public ::testing::WithParamInterface<Stray> {};

// Every document takes the chance to call the native side as soon as its
// own scripts run, through the page's door and through a channel transport
// of its world; none of its calls may be answered.
const std::string kStrayCall = R"(
  (function () {
    var args = JSON.stringify({ name: 'stray', ok: true, value: location.href });
    var door = window.__TRELVO__;
    if (door) door.connect().then(function (t) { t.call(7, 'fixture_report', args); }, function () {});
    var t = window.qt && window.qt.webChannelTransport;
    if (!t) return;
    t.send(JSON.stringify({ type: 6, object: 'trelvo_transport', method: 'call', id: 7, args: [7, 'fixture_report', args] }));
  })())";

TEST_P(StrayDocuments, AreRefusedAndThePageStaysOrComesBack) {
    const auto& c = GetParam();
    mark_document();
    reports().erase("stray");
    const int refused = qt::testing::refused_navigations(main_window());
    const int loads_before = loads;

    qt::testing::run_script(main_window(), c.navigate);
    ASSERT_TRUE(
        process_events_until([&] { return qt::testing::refused_navigations(main_window()) > refused; }, kLimit));
    if (c.loaded_again) {
        ASSERT_TRUE(back_after(loads_before)) << "the page did not come back";
        EXPECT_FALSE(same_document());
    } else {
        EXPECT_TRUE(same_document()) << "the page was left";
        EXPECT_EQ(loads, loads_before);
    }
    EXPECT_EQ(qt::testing::page_url(main_window()), "app://localhost/index.html");
    EXPECT_FALSE(reports().contains("stray")) << "answered the document at " << reports()["stray"].value;
}

// The fixture page has no security policy of its own, so what the real
// page's policy stops (javascript: URLs, forms) reaches the native side here.
INSTANTIATE_TEST_SUITE_P(
    MainFrame, StrayDocuments,
    ::testing::Values(
        Stray{"javascript_url",
              "location.href = 'javascript:' + encodeURIComponent(JSON.stringify('<p>made by a script</p><script>' + " +
                  nlohmann::json(kStrayCall).dump() + " + '</' + 'script>'))",
              true},
        Stray{"an_asset_of_the_origin", "location.href = document.querySelector('script[src]').src", false},
        Stray{"a_missing_path", "location.href = '/no/such/page'", false},
        Stray{"a_form_posted_to_the_page",
              "const f = document.createElement('form'); f.method = 'post'; f.action = '/index.html';"
              "document.body.appendChild(f); f.submit()",
              false},
        Stray{"a_blob", "location.href = URL.createObjectURL(new Blob(['<p>blob</p>'], {type: 'text/html'}))", false},
        Stray{"about_blank", "location.href = 'about:blank'", true}),
    [](const auto& info) { return std::string(info.param.name); });

struct Hang {
    const char* name;
    std::string script;  // run in the page; empty: the renderer is stopped instead
};

void PrintTo(const Hang& h, std::ostream* os) { *os << h.name; }

class Hangs : public Page, public ::testing::WithParamInterface<Hang> {
protected:
    void TearDown() override { qt::testing::set_watchdog_limits(main_window(), 10s, 60s); }
};

TEST_P(Hangs, HaveTheirRendererEndedAndThePageComesBack) {
    qt::testing::set_watchdog_limits(main_window(), 1s, 1s);
    const int64_t hung = qt::testing::renderer_pid(main_window());
    ASSERT_GT(hung, 0);
    const int loads_before = loads;
    if (GetParam().script.empty()) {
        ASSERT_EQ(::kill(static_cast<pid_t>(hung), SIGSTOP), 0);
    } else {
        qt::testing::run_script(main_window(), GetParam().script);
    }
    ASSERT_TRUE(back_after(loads_before)) << "the hung page did not come back";
    EXPECT_NE(qt::testing::renderer_pid(main_window()), hung);
}

INSTANTIATE_TEST_SUITE_P(Page, Hangs,
                         ::testing::Values(Hang{"endless_loop", "setTimeout(() => { for (;;) {} }, 0)"},
                                           Hang{"stopped_renderer", ""}),
                         [](const auto& info) { return std::string(info.param.name); });

// Busy, but answering between its tasks: never given up.
TEST_F(Page, APageThatAnswersKeepsItsRenderer) {
    qt::testing::set_watchdog_limits(main_window(), 1s, 100ms);
    const int64_t pid = qt::testing::renderer_pid(main_window());
    qt::testing::run_script(main_window(), R"(
        window.busy = setInterval(() => {
            const until = performance.now() + 300
            while (performance.now() < until) {}
        }, 0))");
    const uint64_t asked = qt::testing::watchdog_asks(main_window());
    EXPECT_TRUE(process_events_until([&] { return qt::testing::watchdog_asks(main_window()) >= asked + 8; }, kLimit));
    qt::testing::run_script(main_window(), "clearInterval(window.busy)");
    EXPECT_EQ(qt::testing::renderer_pid(main_window()), pid);
    qt::testing::set_watchdog_limits(main_window(), 10s, 60s);
}

// A load of the page that began while the program's own waited (the engine
// carries on a navigation in a new renderer) brings the page back: the
// program does not load it a second time.
TEST_F(Page, APageBroughtBackMeanwhileIsNotLoadedAgain) {
    const int64_t killed = qt::testing::renderer_pid(main_window());
    const int loads_before = loads;
    const int reloads = qt::testing::page_reloads(main_window());
    ASSERT_EQ(::kill(static_cast<pid_t>(killed), SIGKILL), 0);
    ASSERT_TRUE(process_events_until([] { return qt::testing::page_reload_pending(main_window()); }, kLimit));
    qt::testing::load(main_window(), "app://localhost/index.html");
    ASSERT_TRUE(back_after(loads_before));
    ASSERT_TRUE(process_events_until([] { return !qt::testing::page_reload_pending(main_window()); }, kLimit));
    EXPECT_EQ(qt::testing::page_reloads(main_window()), reloads);
}

}  // namespace
}  // namespace trelvo::desktop
