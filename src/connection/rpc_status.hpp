#pragma once
// A failed RPC as the link reports it: the gRPC code and message, with a
// display form (for the page and the health record) and a debug form (logs).

#include <grpcpp/support/status.h>

#include <expected>
#include <string>
#include <string_view>

#include "base/error.hpp"

namespace trelvo::connection {

struct RpcStatus {
    grpc::StatusCode code = grpc::StatusCode::UNKNOWN;
    std::string message;

    static RpcStatus from(const grpc::Status& status);

    // "Unavailable: Transport closed" (the code alone when there is no message).
    std::string display() const;
    // Status { code: Unavailable, message: "Transport closed" }
    std::string debug() const;
    // The error value callers pass on; its message is the display form.
    Error to_error() const { return Error(display()); }

    bool operator==(const RpcStatus&) const = default;
};

template <class T>
using RpcResult = std::expected<T, RpcStatus>;

std::string_view code_name(grpc::StatusCode code);

// The transport's own status for a call on a connection whose peer sent
// GOAWAY: the call was refused before the agent saw it, or the connection
// went away under it.
bool goaway(const grpc::Status& status);

}  // namespace trelvo::connection
