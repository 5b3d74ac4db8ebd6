#pragma once
// A command call whose answer a test catches, for tests of command handlers.

#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "desktop/command.hpp"

namespace trelvo::fake_desktop {

using desktop::CallAccess;
using desktop::CommandCall;
using desktop::command_not_found;

// Makes a command call and catches its answer:
//
//   fake_desktop::CallProbe probe;
//   bool handled = dispatch_command(app, probe.call("resize_window", R"({"width":340})"), agent);
//   probe.finish(handled);
//   EXPECT_EQ(probe.rejection(), ...);
class CallProbe {
public:
    struct Answer {
        bool ok = false;
        std::string text;
    };

    // The call lives in the probe until finish(), as the framework keeps it
    // while its handler runs.
    CommandCall& call(std::string name, std::string arguments = "{}",
                      CallAccess access = {"main", "app://localhost", true}) {
        name_ = name;
        call_.emplace(CommandCall{std::move(name), std::move(arguments),
                                  desktop::Answer([state = state_](bool ok, std::string text) {
                                      std::lock_guard lock(state->mutex);
                                      state->answers.push_back({ok, std::move(text)});
                                  }),
                                  std::move(access)});
        return *call_;
    }
    // What the framework does once the handler returned: an unhandled call is
    // rejected with the not-found text, and the call goes (an answer left in
    // it unanswered rejects).
    void finish(bool handled) {
        if (!call_) return;
        if (!handled) call_->answer.reject(command_not_found(name_));
        call_.reset();
    }

    std::vector<Answer> answers() const {
        std::lock_guard lock(state_->mutex);
        return state_->answers;
    }
    std::optional<Answer> answer() const {
        std::lock_guard lock(state_->mutex);
        if (state_->answers.empty()) return std::nullopt;
        return state_->answers.front();
    }
    // The JSON result, or nullopt when unanswered or rejected.
    std::optional<std::string> result() const {
        auto a = answer();
        return a && a->ok ? std::optional(a->text) : std::nullopt;
    }
    std::optional<std::string> rejection() const {
        auto a = answer();
        return a && !a->ok ? std::optional(a->text) : std::nullopt;
    }

private:
    // Shared with the answer, which may be told after the probe is gone.
    struct State {
        mutable std::mutex mutex;
        std::vector<Answer> answers;
    };
    std::shared_ptr<State> state_ = std::make_shared<State>();
    std::optional<CommandCall> call_;
    std::string name_;
};

}  // namespace trelvo::fake_desktop
