#pragma once
// protobuf's own diagnostics ("String field ... contains invalid UTF-8") go
// into the log with the target "protobuf", not onto standard error.

namespace trelvo::lib {

// Installs the handler; call once at start-up, before other threads use protobuf.
void route_protobuf_messages();

}  // namespace trelvo::lib
