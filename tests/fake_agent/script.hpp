#pragma once
// Reads what the standalone fake agent serves from a small JSON file; the
// format is described at the top of fake_agent_main.cpp.

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string_view>
#include <vector>

#include "agent/v1/agent.pb.h"
#include "base/error.hpp"

namespace trelvo::testing {

struct AgentScript {
    std::optional<agent::v1::HealthCheckResponse> health;
    std::vector<agent::v1::WatchNotificationsResponse> notifications;
    std::vector<agent::v1::WatchCommandsResponse> commands;
};

// Relative times count from `start_unix_seconds`.
Result<AgentScript> parse_script(std::string_view json_text, std::int64_t start_unix_seconds);
Result<AgentScript> load_script(const std::filesystem::path& file, std::int64_t start_unix_seconds);

}  // namespace trelvo::testing
