#pragma once
// The libraries' own diagnostics (the toolkit's, gRPC's, protobuf's) go into
// the log under the library's target, never onto standard error, which is
// kept for fatal start-up messages. Each library's handler maps its levels
// and hands its messages here.

#include <string>
#include <string_view>

#include "log/log.hpp"

namespace trelvo::log {

// Writes one message of a library when a record of `level` and `target`
// would be written; `file` may be null or empty (written as "unknown").
void library_message(Level level, std::string_view target, const char* file, int line, std::string message);

}  // namespace trelvo::log
