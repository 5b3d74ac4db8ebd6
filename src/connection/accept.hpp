#pragma once
// Builds the request that tells the agent the user accepted a notification,
// with who the user is.

#include <functional>
#include <string>

#include "agent/v1/agent.pb.h"
#include "base/error.hpp"

namespace trelvo::connection {

// The user-database look-ups for the effective user; tests pass their own.
struct UserLookup {
    std::function<Result<std::string>()> login_name;
    std::function<Result<std::string>()> full_name;
    static UserLookup system();
};

// Looks up both names (always both, login name first) and logs what failed.
// The user is sent only when the login name is known; the full name is added
// when it is known too.
agent::v1::AcceptNotificationRequest accept_request(std::string notification_id, const UserLookup& users);

}  // namespace trelvo::connection
