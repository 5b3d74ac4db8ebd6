#pragma once
// The application's command table as the framework calls it, with a
// stand-in for the agent link, for the tests of its commands.

#include <gtest/gtest.h>

#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

#include "fake_defaults.hpp"
#include "fake_desktop/call_probe.hpp"
#include "fake_desktop/fake_desktop.hpp"
#include "lib/command_table.hpp"

namespace command_table_test {

using trelvo::lib::AgentCommands;
using trelvo::lib::dispatch_command;
using trelvo::Result;
using trelvo::desktop::AppHandle;
using trelvo::fake_desktop::CallProbe;
using trelvo::fake_desktop::FakeRuntime;
using trelvo::fake_desktop::FakeWindow;

// A stand-in for the agent link that records what it was asked.
struct FakeAgent {
    std::vector<std::string> dismissed;
    bool fail_dismiss = false;

    AgentCommands commands() {
        return AgentCommands{
            [this](const std::string& id) -> Result<std::string> {
                dismissed.push_back(id);
                if (fail_dismiss) return trelvo::fail("Failed to accept notification: agent unreachable");
                return id;
            },
            [] { return std::string(R"([{"id":"n-1"}])"); },
            [] { return std::string(R"({"healthy":true,"version":"1.2.3","error":null})"); },
        };
    }
};

class CommandTable : public ::testing::Test {
protected:
    void SetUp() override {
        runtime_ = std::make_shared<FakeRuntime>();
        main_ = runtime_->add_window("main");
        runtime_->add_tray("tray");
        ::unsetenv("BV_DEMO_MODE_ENABLED");
    }

    // Calls the table with a fresh probe; the task of a task command runs only
    // when `run_tasks` is called.
    bool call(const std::string& name, const std::string& arguments) {
        probe_ = std::make_unique<CallProbe>();
        bool handled = dispatch_command(AppHandle(runtime_), probe_->call(name, arguments), agent_.commands());
        probe_->finish(handled);
        return handled;
    }

    trelvo::test::FakeDefaultsOnPath dark_{"echo Dark"};
    std::shared_ptr<FakeRuntime> runtime_;
    std::shared_ptr<FakeWindow> main_;
    FakeAgent agent_;
    std::unique_ptr<CallProbe> probe_;
};

}  // namespace command_table_test
