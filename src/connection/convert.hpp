#pragma once
// Wire-to-model conversion: the only place where the agent's notifications
// become the records the page sees. Texts and lists are moved, not copied.

#include <vector>

#include "agent/v1/agent.pb.h"
#include "base/error.hpp"
#include "event/objects/notification.hpp"

namespace trelvo::connection {

// One notification. A `type` outside the four known values fails with
// "unknown enumeration value {n}".
Result<event::objects::Notification> to_model(agent::v1::Notification&& wire);

// A whole batch, in wire order; the first unknown type fails all of it.
Result<std::vector<event::objects::Notification>> to_model(agent::v1::WatchNotificationsResponse&& wire);

}  // namespace trelvo::connection
