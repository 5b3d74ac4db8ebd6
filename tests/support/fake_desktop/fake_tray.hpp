#pragma once
// A scripted tray icon for the fake desktop (fake_desktop.hpp).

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

class FakeTray : public TrayBackend {
public:
    explicit FakeTray(std::string id) : id_(std::move(id)) {}

    // None, a rectangle, or a failure.
    Result<std::optional<Rect>> rect_result = std::optional<Rect>{};
    std::optional<std::string> tooltip;

    std::string id() const override { return id_; }
    Result<std::optional<Rect>> rect() override {
        log_.add("rect");
        return rect_result;
    }
    Result<void> set_tooltip(std::optional<std::string> text) override {
        log_.add("set_tooltip");
        tooltip = std::move(text);
        return {};
    }
    void on_moved(std::function<void()> handler) override {
        std::lock_guard lock(mutex_);
        moved_handler_ = std::move(handler);
    }
    void when_placed(std::function<void()> then) override {
        {
            std::lock_guard lock(mutex_);
            log_.add("when_placed");
            if (placement_held_) {
                placement_waiters_.push_back(std::move(then));
                return;
            }
        }
        then();
    }
    // Placement waits queue, as for a tray host that has the icon but does
    // not show it yet, until release_placement() runs them in order.
    void hold_placement() {
        std::lock_guard lock(mutex_);
        placement_held_ = true;
    }
    void release_placement() {
        std::vector<std::function<void()>> waiters;
        {
            std::lock_guard lock(mutex_);
            placement_held_ = false;
            waiters.swap(placement_waiters_);
        }
        for (auto& then : waiters) then();
    }
    // Tells whoever follows the icon that it moved, as the desktop would.
    void report_moved() {
        std::function<void()> handler;
        {
            std::lock_guard lock(mutex_);
            handler = moved_handler_;
        }
        if (handler) handler();
    }
    std::vector<std::string> calls() const { return log_.entries(); }

private:
    std::string id_;
    CallLog log_;
    std::mutex mutex_;
    std::function<void()> moved_handler_;
    bool placement_held_ = false;
    std::vector<std::function<void()>> placement_waiters_;
};

}  // namespace trelvo::fake_desktop
