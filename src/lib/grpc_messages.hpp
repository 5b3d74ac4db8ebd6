#pragma once
// gRPC's own diagnostics go into the log (target "grpc"), not onto standard
// error.

namespace trelvo::lib {

// Call before the agent link starts, after logging is set up.
void route_grpc_messages();

}  // namespace trelvo::lib
