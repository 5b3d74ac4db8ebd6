/*
 * Test hooks that reach past the public Window and Tray types into their Qt backends. They find
 * those backends by dynamic_cast on the backend pointer. When the backend is not the Qt one, each
 * hook does nothing or returns an empty string, none, false or 0. evaluate runs the event loop
 * until the page's answer arrives or the limit passes. hold_framework_workers fills the runtime's
 * work pool with tasks that block on a shared gate, and they stay blocked until the returned
 * function opens it.
 */
#include "desktop/qt/testing.hpp"

#include <QCoreApplication>
#include <QEventLoop>
#include <QVariant>

#include <algorithm>
#include <condition_variable>
#include <mutex>

#include "desktop/page_limits.hpp"
#include "desktop/qt/page_watchdog.hpp"
#include "desktop/qt/renderer_revival.hpp"
#include "desktop/qt/runtime.hpp"
#include "desktop/qt/tray.hpp"
#include "desktop/qt/window.hpp"

namespace trelvo::desktop::qt::testing {
namespace {

// Null when the window's backend is not a QtWindow.
QtWindow* qt_window(const Window& window) { return dynamic_cast<QtWindow*>(window.backend().get()); }

}  // namespace

void flush_events() {
    // Events posted earlier are delivered first; processEvents then handles the rest that are
    // pending, without waiting for new ones.
    QCoreApplication::sendPostedEvents();
    QCoreApplication::processEvents(QEventLoop::AllEvents);
}

void run_script(const Window& window, const std::string& script) {
    if (auto* w = qt_window(window)) w->page()->runJavaScript(QString::fromStdString(script));
}

std::optional<std::string> evaluate(const Window& window, const std::string& script, std::chrono::milliseconds limit) {
    auto* w = qt_window(window);
    if (w == nullptr) return std::nullopt;
    // Shared: the callback may come after this returns.
    auto result = std::make_shared<std::optional<std::string>>();
    w->page()->runJavaScript(QString::fromStdString(script), [result](const QVariant& value) {
        *result = value.toString().toStdString();
    });
    // On timeout the optional is still empty, and the function returns none.
    process_events_until([&] { return result->has_value(); }, limit);
    return *result;
}

std::string page_url(const Window& window) {
    auto* w = qt_window(window);
    return w ? w->page()->url().toString().toStdString() : std::string();
}

int refused_navigations(const Window& window) {
    auto* w = qt_window(window);
    return w ? w->page()->refused_navigations() : 0;
}

void press_tray(const Tray& tray, const std::string& kind) {
    auto* t = dynamic_cast<QtTray*>(tray.backend().get());
    if (t == nullptr) return;
    // The kinds are matched separately; an unrecognized kind delivers nothing.
    if (kind == "left") t->pressed(QSystemTrayIcon::Trigger);
    if (kind == "right") t->pressed(QSystemTrayIcon::Context);
    if (kind == "middle") t->pressed(QSystemTrayIcon::MiddleClick);
    if (kind == "double") t->pressed(QSystemTrayIcon::DoubleClick);
}

int64_t tray_icon_key(const Tray& tray) {
    auto* t = dynamic_cast<QtTray*>(tray.backend().get());
    return t == nullptr ? 0 : t->icon_key();
}

void request_close(const Window& window) {
    if (auto* w = qt_window(window)) w->view()->close();
}

void load(const Window& window, const std::string& url) {
    if (auto* w = qt_window(window)) w->page()->setUrl(QUrl(QString::fromStdString(url)));
}

int64_t renderer_pid(const Window& window) {
    auto* w = qt_window(window);
    return w ? w->page()->renderProcessPid() : 0;
}

void set_watchdog_limits(const Window& window, std::chrono::milliseconds answer, std::chrono::milliseconds quiet) {
    auto* w = qt_window(window);
    // Finds the watchdog as a child of the page; a page without one is left alone.
    auto* dog = w ? w->page()->findChild<PageWatchdog*>() : nullptr;
    // The pause between asks is set to the smaller of the two limits, so answer 200 ms and quiet
    // 500 ms give 200 ms.
    if (dog != nullptr) dog->set_limits({.answer = answer, .quiet = quiet, .between = std::min(answer, quiet)});
}

uint64_t watchdog_asks(const Window& window) {
    auto* w = qt_window(window);
    auto* dog = w ? w->page()->findChild<PageWatchdog*>() : nullptr;
    return dog ? dog->asks() : 0;
}

bool page_reload_pending(const Window& window) {
    auto* w = qt_window(window);
    auto* revival = w ? w->page()->findChild<RendererRevival*>() : nullptr;
    return revival != nullptr && revival->loading_again();
}

int page_reloads(const Window& window) {
    auto* w = qt_window(window);
    auto* revival = w ? w->page()->findChild<RendererRevival*>() : nullptr;
    return revival ? revival->loads() : 0;
}

std::function<void()> hold_framework_workers(const AppHandle& app) {
    // Shared by every blocking task and the opener, so it outlives whichever of them finishes
    // last.
    struct Gate {
        std::mutex mutex;
        std::condition_variable opened;
        bool open = false;
    };
    auto gate = std::make_shared<Gate>();
    auto runtime = std::dynamic_pointer_cast<QtRuntime>(app.runtime());
    // Queues one task per framework worker, kFrameworkWorkers in all, so all of them can be taken
    // at once; a non-Qt runtime gets none.
    for (std::size_t i = 0; runtime && i < kFrameworkWorkers; ++i) {
        runtime->run_work(Answer(), [gate](Answer) {
            std::unique_lock lock(gate->mutex);
            // The predicate covers spurious wakeups and tasks that only start after the gate is
            // open, which then return at once.
            gate->opened.wait(lock, [&] { return gate->open; });
        });
    }
    return [gate] {
        std::lock_guard lock(gate->mutex);
        // Opening is done under the lock and wakes every waiting task; calling the function again
        // changes nothing.
        gate->open = true;
        gate->opened.notify_all();
    };
}

}  // namespace trelvo::desktop::qt::testing
