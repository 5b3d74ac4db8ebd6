#pragma once
// Strict decoding of the agent's messages. The protocol library keeps a known
// field that arrives with the wrong wire type as an unknown field and would
// hand on a message that silently lost it; here such a message fails, as do
// truncated data and text that is not UTF-8, with a reason that names the
// field.

#include <google/protobuf/message.h>

#include <string_view>

#include "base/error.hpp"

namespace trelvo::connection {

// Fills `out` from `bytes`, or fails with what is wrong and where.
Result<void> decode_strict(std::string_view bytes, google::protobuf::Message& out);

}  // namespace trelvo::connection
