#pragma once
// Debug forms of the agent's wire messages for log lines, in the same
// `Type { field: value, ... }` layout as the model records: enumerations by
// name (or their number when the value is not one we know), optional and
// message fields as None / Some(..).

#include <string>
#include <string_view>
#include <vector>

#include "agent/v1/agent.pb.h"
#include "event/objects/debug_text.hpp"

namespace trelvo::connection {

std::string debug(const agent::v1::Notification& notification);
std::string debug(const agent::v1::Package& package);
std::string debug(const google::protobuf::RepeatedPtrField<agent::v1::Notification>& notifications);
std::string debug(const agent::v1::HealthCheckRequest& request);
std::string debug(const agent::v1::HealthCheckResponse& response);

// Names of the enumeration values as the agent's protocol names them
// ("Reboot", "InProgress"); the number for any other value.
std::string notification_type_name(int value);
std::string notification_status_name(int value);

using event::objects::debug_quoted;

}  // namespace trelvo::connection
