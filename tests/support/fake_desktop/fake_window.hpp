/*
 * FakeWindow is a scripted WindowBackend for tests: each backend call except label, scale_factor
 * and is_focused adds a text entry to a call log, and a test sets the public result and error
 * fields beforehand to choose what calls return. Changing calls go through change(), which logs
 * the call and then either returns the scripted failure or applies the change to the public state
 * fields. Queries read those same fields unless their optional error is set. Handlers registered
 * with on_window_event are stored under a mutex and run by fire().
 */
#pragma once
// A scripted window for the fake desktop (fake_desktop.hpp).

#include <fmt/format.h>

#include <cstdint>
#include <deque>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "desktop/app_handle.hpp"
#include "desktop/command.hpp"

#include "fake_desktop/call_log.hpp"

namespace trelvo::fake_desktop {

using namespace trelvo::desktop;

class FakeWindow : public WindowBackend {
public:
    explicit FakeWindow(std::string label) : label_(std::move(label)) {}

    // Scripted results. Successful changes also update the state below.
    Result<void> show_result{};
    Result<void> hide_result{};
    Result<void> set_focus_result{};
    Result<void> minimize_result{};
    Result<void> unminimize_result{};
    Result<void> set_size_result{};
    Result<void> set_position_result{};
    std::optional<Error> outer_size_error;  // when set, outer_size fails with it
    std::optional<Error> outer_position_error;
    std::optional<Error> visible_error;
    std::optional<Error> minimized_error;
    std::optional<Error> collection_behavior_error;  // read and write fail with it

    // State.
    bool visible = false;
    bool minimized = false;
    bool focused = false;
    // Used only by set_size, to turn logical sizes into the physical size stored below.
    double scale = 1.0;
    PhysicalSize<uint32_t> size{800, 600};
    PhysicalPosition<int32_t> position{};
    uint64_t behavior_bits = 0;

    std::vector<std::string> calls() const { return log_.entries(); }
    void clear_calls() { log_.clear(); }

    // Delivers a window event to every registered handler.
    void fire(WindowEvent event) {
        // Copying the handlers under the lock and calling them after releasing it lets a handler
        // call on_window_event without deadlocking on the non-recursive mutex; a handler added
        // during delivery only sees later events.
        std::vector<WindowEventHandler> handlers;
        {
            std::lock_guard lock(mutex_);
            handlers = handlers_;
        }
        for (auto& h : handlers) h(event);
    }
    std::size_t handler_count() const {
        std::lock_guard lock(mutex_);
        return handlers_.size();
    }

    std::string label() const override { return label_; }
    void on_window_event(WindowEventHandler handler) override {
        log_.add("on_window_event");
        std::lock_guard lock(mutex_);
        handlers_.push_back(std::move(handler));
    }

    Result<void> show() override { return change("show", show_result, [&] { visible = true; }); }
    Result<void> hide() override { return change("hide", hide_result, [&] { visible = false; }); }
    Result<void> set_focus() override { return change("set_focus", set_focus_result, [&] { focused = true; }); }
    Result<void> minimize() override { return change("minimize", minimize_result, [&] { minimized = true; }); }
    Result<void> unminimize() override {
        return change("unminimize", unminimize_result, [&] { minimized = false; });
    }
    Result<void> set_size(LogicalSize s) override {
        return change(fmt::format("set_size {}x{}", s.width, s.height), set_size_result, [&] {
            // Logical sizes are multiplied by scale and truncated, e.g. 400x300 at scale 1.5
            // stores 600x450, and a width of 401 gives 601.5, stored as 601.
            size = {static_cast<uint32_t>(s.width * scale), static_cast<uint32_t>(s.height * scale)};
        });
    }
    Result<void> set_position(PhysicalPosition<int32_t> p) override {
        return change(fmt::format("set_position {},{}", p.x, p.y), set_position_result, [&] { position = p; });
    }

    Result<PhysicalSize<uint32_t>> outer_size() override {
        log_.add("outer_size");
        if (outer_size_error) return std::unexpected(*outer_size_error);
        return size;
    }
    Result<PhysicalPosition<int32_t>> outer_position() override {
        log_.add("outer_position");
        if (outer_position_error) return std::unexpected(*outer_position_error);
        return position;
    }
    // Neither scale_factor nor is_focused is logged, and neither can be scripted to fail.
    Result<double> scale_factor() override { return scale; }
    Result<bool> is_visible() override {
        log_.add("is_visible");
        if (visible_error) return std::unexpected(*visible_error);
        return visible;
    }
    Result<bool> is_minimized() override {
        log_.add("is_minimized");
        if (minimized_error) return std::unexpected(*minimized_error);
        return minimized;
    }
    Result<bool> is_focused() override { return focused; }

    Result<uint64_t> collection_behavior() override {
        log_.add("collection_behavior");
        if (collection_behavior_error) return std::unexpected(*collection_behavior_error);
        return behavior_bits;
    }
    Result<void> set_collection_behavior(uint64_t bits) override {
        // The requested bits are logged in hex with a 0x prefix, e.g. 128 as "0x80", even when the
        // scripted error then fails the write and leaves behavior_bits as it was.
        log_.add(fmt::format("set_collection_behavior {:#x}", bits));
        if (collection_behavior_error) return std::unexpected(*collection_behavior_error);
        behavior_bits = bits;
        return {};
    }

private:
    template <class Apply>
    Result<void> change(std::string entry, const Result<void>& scripted, Apply apply) {
        log_.add(std::move(entry));
        // A scripted failure is returned with the state untouched, but the attempt is already in
        // the log, so tests can check both.
        if (!scripted) return scripted;
        apply();
        return {};
    }

    std::string label_;
    // Mutable so that the const handler_count can lock it; it guards only handlers_, not the
    // public state or scripted fields.
    mutable std::mutex mutex_;
    std::vector<WindowEventHandler> handlers_;
    CallLog log_;
};

}  // namespace trelvo::fake_desktop
