/*
 * Installs a gRPC log function that passes each gRPC diagnostic to the library logger under the
 * target "grpc", with its severity turned into a log level.
 */
#include "lib/grpc_messages.hpp"

#include <grpc/support/log.h>

#include "log/library_messages.hpp"

namespace trelvo::lib {
namespace {

constexpr const char* kTarget = "grpc";

log::Level level_of(gpr_log_severity severity) {
    switch (severity) {
        case GPR_LOG_SEVERITY_DEBUG: return log::Level::Debug;
        case GPR_LOG_SEVERITY_INFO: return log::Level::Info;
        // ERROR, and any severity not listed above, is logged as an error.
        default: return log::Level::Error;
    }
}

// A null message is logged as empty text; the file and line go through as gRPC gave them.
void handle(gpr_log_func_args* args) {
    log::library_message(level_of(args->severity), kTarget, args->file, args->line,
                         args->message ? args->message : "");
}

}  // namespace

void route_grpc_messages() { gpr_set_log_function(handle); }

}  // namespace trelvo::lib
