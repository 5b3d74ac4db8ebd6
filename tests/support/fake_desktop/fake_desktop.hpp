/*
 * Implements the Runtime interface in memory, so code that goes through an AppHandle can be driven
 * and checked without a real desktop. Most overrides first append a line to the CallLog, then
 * answer from a public result field the test set beforehand; windows and trays are shared
 * FakeWindow and FakeTray objects kept by label and id, each with its own scripted results and
 * call log. emit records the payload and hands it at once to matching listeners, while spawn and
 * run_task queue work until run_tasks() drains it, unless run_tasks_inline is set. One mutex
 * guards the maps, emits and queue, and it is released before any handler or task runs.
 */
#pragma once
// A scripted stand-in for the desktop layer, for unit tests of code that uses
// the application handle. Every query answers with a result the test sets
// (failures and nones included); every call is recorded, in order, in `calls`.
//
//   auto fake = std::make_shared<fake_desktop::FakeRuntime>();
//   auto main = fake->add_window("main");
//   main->outer_size_result = trelvo::fail("gone");
//   trelvo::desktop::AppHandle app(fake);
//   ... code under test ...
//   EXPECT_EQ(main->calls(), (std::vector<std::string>{"set_size 340x512", "show"}));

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
#include "fake_desktop/fake_tray.hpp"
#include "fake_desktop/fake_window.hpp"

namespace trelvo::fake_desktop {

using namespace trelvo::desktop;

// One emit as the fake saw it.
struct Emitted {
    std::string event;
    std::string payload;
    // A defaulted comparison, so that whole emit lists can be compared in one EXPECT_EQ.
    bool operator==(const Emitted&) const = default;
};

class FakeRuntime : public Runtime {
public:
    // Scripted results of the application-level queries.
    Result<std::optional<Monitor>> primary_monitor_result = std::optional<Monitor>{Monitor{}};
    // Every default answers with success, so a test scripts only the failures or nones it needs.
    Result<std::vector<Monitor>> available_monitors_result = std::vector<Monitor>{Monitor{}};
    Result<std::optional<Monitor>> monitor_from_point_result = std::optional<Monitor>{Monitor{}};
    // When not empty, monitor_from_point answers from these instead: the first
    // whose area holds the point, else none.
    std::vector<Monitor> monitors;
    Result<PhysicalPosition<double>> cursor_position_result = PhysicalPosition<double>{};
    // Checked after the call is logged: a failing emit is in calls() but never in emitted() and
    // reaches no listener.
    Result<void> emit_result{};  // a failure is returned and nothing is delivered
    Result<void> activation_policy_result{};
    // Spawned tasks run at once on the calling thread; otherwise they queue
    // until run_tasks().
    bool run_tasks_inline = false;
    // A failure refuses every run_task (as a full pool would); nothing queues.
    Result<void> run_task_result{};

    // Changed only by a successful set_activation_policy and nullopt until then, so a refused call
    // leaves it as it was.
    std::optional<platform::ActivationPolicy> activation_policy;
    std::vector<std::pair<double, double>> monitor_queries;  // points passed to monitor_from_point

    // A second window with the same label replaces the first in the map; a Window handed out
    // earlier still shares the old object.
    std::shared_ptr<FakeWindow> add_window(std::string label) {
        auto w = std::make_shared<FakeWindow>(label);
        std::lock_guard lock(mutex_);
        windows_[std::move(label)] = w;
        return w;
    }
    // Only stops get_window from finding the label; any handle already taken keeps its FakeWindow
    // alive.
    void remove_window(const std::string& label) {
        std::lock_guard lock(mutex_);
        windows_.erase(label);
    }
    std::shared_ptr<FakeTray> add_tray(std::string id) {
        auto t = std::make_shared<FakeTray>(id);
        std::lock_guard lock(mutex_);
        trays_[std::move(id)] = t;
        return t;
    }
    void remove_tray(const std::string& id) {
        std::lock_guard lock(mutex_);
        trays_.erase(id);
    }

    std::vector<Emitted> emitted() const {
        std::lock_guard lock(mutex_);
        return emitted_;
    }
    std::vector<std::string> calls() const { return log_.entries(); }
    // Counts listen and listen_once registrations alike; a once listener stops counting after its
    // first delivery.
    std::size_t listener_count(const std::string& event) const {
        std::lock_guard lock(mutex_);
        std::size_t n = 0;
        for (const auto& [id, l] : listeners_) n += l.event == event;
        return n;
    }
    std::size_t pending_tasks() const {
        std::lock_guard lock(mutex_);
        return tasks_.size();
    }
    // Runs queued tasks (and the tasks they spawn) until none is left; returns how many ran.
    std::size_t run_tasks() {
        std::size_t n = 0;
        for (;;) {
            Task task;
            {
                std::lock_guard lock(mutex_);
                if (tasks_.empty()) return n;
                task = std::move(tasks_.front());
                tasks_.pop_front();
            }
            task();
            ++n;
        }
    }
    // Delivers an event as if the page emitted it globally.
    void deliver(const std::string& event, const std::string& payload = "null") {
        // Handlers are gathered under the lock and called after it is released, so a handler may
        // listen, unlisten or emit again without deadlocking on the non-recursive mutex.
        std::vector<std::pair<EventId, EventHandler>> targets;
        {
            std::lock_guard lock(mutex_);
            for (auto it = listeners_.begin(); it != listeners_.end();) {
                if (it->second.event != event) {
                    ++it;
                    continue;
                }
                targets.emplace_back(it->first, it->second.handler);
                // A once listener is erased while it is gathered, so a later deliver never reaches
                // it, even one started from inside its own handler.
                it = it->second.once ? listeners_.erase(it) : std::next(it);
            }
        }
        // Each handler is given the id of its own registration, as returned by listen.
        for (auto& [id, handler] : targets) handler(Event{id, event, payload});
    }

    EventId listen(std::string event, EventHandler handler) override { return add(std::move(event), std::move(handler), false); }
    EventId listen_once(std::string event, EventHandler handler) override {
        return add(std::move(event), std::move(handler), true);
    }
    void unlisten(EventId id) override {
        std::lock_guard lock(mutex_);
        listeners_.erase(id);
    }
    Result<void> emit(std::string_view event, std::string payload) override {
        log_.add(fmt::format("emit {}", event));
        if (!emit_result) return emit_result;
        {
            std::lock_guard lock(mutex_);
            // Recorded before delivery, so a handler that reads emitted() already finds this
            // payload.
            emitted_.push_back({std::string(event), payload});
        }
        deliver(std::string(event), payload);
        return {};
    }
    // spawn cannot fail, while run_task can be refused through run_task_result, in which case
    // nothing is queued.
    void spawn(Task task) override {
        log_.add("spawn");
        queue(std::move(task));
    }
    Result<void> run_task(Task task) override {
        log_.add("run_task");
        if (!run_task_result) return run_task_result;
        queue(std::move(task));
        return {};
    }
    // The Window wraps the shared FakeWindow, so calls made through it show up in that window's
    // own log, not in calls().
    std::optional<Window> get_window(std::string_view label) override {
        log_.add(fmt::format("get_window {}", label));
        std::lock_guard lock(mutex_);
        auto it = windows_.find(std::string(label));
        if (it == windows_.end()) return std::nullopt;
        return Window(it->second);
    }
    std::optional<Tray> get_tray_by_id(std::string_view id) override {
        log_.add(fmt::format("get_tray_by_id {}", id));
        std::lock_guard lock(mutex_);
        auto it = trays_.find(std::string(id));
        if (it == trays_.end()) return std::nullopt;
        return Tray(it->second);
    }
    Result<std::optional<Monitor>> primary_monitor() override {
        log_.add("primary_monitor");
        return primary_monitor_result;
    }
    Result<std::vector<Monitor>> available_monitors() override {
        log_.add("available_monitors");
        return available_monitors_result;
    }
    // Each query point is kept in monitor_queries; the scripted monitors list, when set, is
    // searched in order with half-open bounds.
    Result<std::optional<Monitor>> monitor_from_point(double x, double y) override {
        log_.add(fmt::format("monitor_from_point {},{}", x, y));
        std::lock_guard lock(mutex_);
        monitor_queries.emplace_back(x, y);
        if (monitors.empty()) return monitor_from_point_result;
        for (const Monitor& m : monitors) {
            // For a monitor at (0,0) sized 100x100, the point (99.5,0) matches and (100,0) does
            // not, so neighbouring monitors never both claim an edge.
            if (x >= m.position.x && y >= m.position.y && x < m.position.x + static_cast<double>(m.size.width) &&
                y < m.position.y + static_cast<double>(m.size.height)) {
                return std::optional(m);
            }
        }
        // No monitor holding the point is answered as a success carrying none, never as an error.
        return std::optional<Monitor>{};
    }
    Result<PhysicalPosition<double>> cursor_position() override {
        log_.add("cursor_position");
        return cursor_position_result;
    }
    Result<void> set_activation_policy(platform::ActivationPolicy policy) override {
        log_.add("set_activation_policy");
        if (!activation_policy_result) return activation_policy_result;
        activation_policy = policy;
        return {};
    }

private:
    // With run_tasks_inline the task runs at once on the caller's thread and outside the lock, so
    // it may spawn or emit in turn.
    void queue(Task task) {
        if (run_tasks_inline) {
            task();
            return;
        }
        std::lock_guard lock(mutex_);
        tasks_.push_back(std::move(task));
    }
    struct Listener {
        std::string event;
        EventHandler handler;
        bool once;
    };
    // Ids start at 1 and only grow, so none is reused after unlisten.
    EventId add(std::string event, EventHandler handler, bool once) {
        log_.add(fmt::format("{} {}", once ? "listen_once" : "listen", event));
        std::lock_guard lock(mutex_);
        EventId id = ++next_id_;
        listeners_[id] = Listener{std::move(event), std::move(handler), once};
        return id;
    }

    // Guards every container below; log_ holds its own lock, so logging never needs this one.
    mutable std::mutex mutex_;
    std::map<std::string, std::shared_ptr<FakeWindow>> windows_;
    std::map<std::string, std::shared_ptr<FakeTray>> trays_;
    std::map<EventId, Listener> listeners_;
    EventId next_id_ = 0;
    std::vector<Emitted> emitted_;
    std::deque<Task> tasks_;
    CallLog log_;
};

}  // namespace trelvo::fake_desktop
