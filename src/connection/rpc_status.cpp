/*
 * Turns a gRPC status into the link's RpcStatus and renders it. display() gives the code name and
 * message for people, debug() a quoted form for logs, and both take their names from code_name().
 */
#include "connection/rpc_status.hpp"

#include <fmt/format.h>

#include "connection/wire_debug.hpp"

namespace trelvo::connection {

// Copies the code and message as they are; an OK status gives code OK with an empty message.
RpcStatus RpcStatus::from(const grpc::Status& status) { return RpcStatus{status.error_code(), status.error_message()}; }

std::string RpcStatus::display() const {
    // An empty message gives just the name, e.g. "Unavailable", with no trailing colon.
    if (message.empty()) return std::string(code_name(code));
    return fmt::format("{}: {}", code_name(code), message);
}

std::string RpcStatus::debug() const {
    // The doubled braces are fmt's escape for a literal { and }.
    return fmt::format("Status {{ code: {}, message: {} }}", code_name(code), debug_quoted(message));
}

bool goaway(const grpc::Status& status) {
    // Both parts must match: an UNAVAILABLE status with any other message, or the same text under
    // another code, does not count as a GOAWAY.
    return status.error_code() == grpc::StatusCode::UNAVAILABLE && status.error_message() == "GOAWAY received";
}

std::string_view code_name(grpc::StatusCode code) {
    switch (code) {
        case grpc::StatusCode::OK: return "Ok";
        case grpc::StatusCode::CANCELLED: return "Cancelled";
        case grpc::StatusCode::UNKNOWN: return "Unknown";
        case grpc::StatusCode::INVALID_ARGUMENT: return "InvalidArgument";
        case grpc::StatusCode::DEADLINE_EXCEEDED: return "DeadlineExceeded";
        case grpc::StatusCode::NOT_FOUND: return "NotFound";
        case grpc::StatusCode::ALREADY_EXISTS: return "AlreadyExists";
        case grpc::StatusCode::PERMISSION_DENIED: return "PermissionDenied";
        case grpc::StatusCode::RESOURCE_EXHAUSTED: return "ResourceExhausted";
        case grpc::StatusCode::FAILED_PRECONDITION: return "FailedPrecondition";
        case grpc::StatusCode::ABORTED: return "Aborted";
        case grpc::StatusCode::OUT_OF_RANGE: return "OutOfRange";
        case grpc::StatusCode::UNIMPLEMENTED: return "Unimplemented";
        case grpc::StatusCode::INTERNAL: return "Internal";
        case grpc::StatusCode::UNAVAILABLE: return "Unavailable";
        case grpc::StatusCode::DATA_LOSS: return "DataLoss";
        case grpc::StatusCode::UNAUTHENTICATED: return "Unauthenticated";
        // Any value outside the listed codes also reads "Unknown", so the name alone does not tell
        // such a code from UNKNOWN.
        default: return "Unknown";
    }
}

}  // namespace trelvo::connection
