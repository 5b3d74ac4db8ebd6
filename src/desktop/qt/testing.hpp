#pragma once
// Hooks for tests that drive the Qt implementation for real: run the event
// loop until something happened, and reach into a window's page.

#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "desktop/qt/process_events_until.hpp"
#include "desktop/app_handle.hpp"
#include "desktop/tray.hpp"
#include "desktop/window.hpp"

namespace trelvo::desktop::qt::testing {

// Handles every event already queued, without waiting for more.
void flush_events();

// Runs a script in the window's page (its main world), result ignored.
void run_script(const Window& window, const std::string& script);
// Runs a script whose value is a text and waits for that text (none when the
// page gives none within `limit`). Needs no bridge: it works when the page's
// calls are refused.
std::optional<std::string> evaluate(const Window& window, const std::string& script, std::chrono::milliseconds limit);

std::string page_url(const Window& window);
int refused_navigations(const Window& window);
// Delivers a press of the left ("left"), right ("right") or middle button, or
// a double click ("double"), as the tray host would.
void press_tray(const Tray& tray, const std::string& kind);
// The identity of the icon the tray shows (0: none); equal for the same icon.
int64_t tray_icon_key(const Tray& tray);
// Asks the window to close, as the window manager does.
void request_close(const Window& window);
// Loads the page at `url` in the window (an absolute URL).
void load(const Window& window, const std::string& url);
// The process id of the engine's renderer behind the window's page (0: none).
int64_t renderer_pid(const Window& window);
// The watchdog of the window's page: other limits, and how many times it asked so far.
void set_watchdog_limits(const Window& window, std::chrono::milliseconds answer, std::chrono::milliseconds quiet);
uint64_t watchdog_asks(const Window& window);
// A load of the window's page waits for its time after the page was lost;
// how many such loads were made.
bool page_reload_pending(const Window& window);
int page_reloads(const Window& window);
// Keeps every worker of the framework's file reads and image work busy until
// the returned function is called: what the page asks meanwhile waits.
std::function<void()> hold_framework_workers(const AppHandle& app);

}  // namespace trelvo::desktop::qt::testing
