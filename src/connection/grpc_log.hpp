#pragma once
// Sends gRPC's own diagnostics into our log (target "grpc") instead of raw
// lines on standard error.

namespace trelvo::connection {

// Idempotent and thread-safe.
void route_grpc_logging();

}  // namespace trelvo::connection
