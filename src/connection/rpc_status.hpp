#pragma once
// A failed RPC as the link reports it: the gRPC code and message, with a
// display form (for the page and the health record) and a debug form (logs).

#include <grpcpp/support/status.h>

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

std::string_view code_name(grpc::StatusCode code);

}  // namespace trelvo::connection
