/*
 * Installs, at most once per process, a gRPC log function that maps gRPC severities onto log
 * levels. It writes each message under the "grpc" target, skipping messages whose level is
 * disabled.
 */
#include "connection/grpc_log.hpp"

#include <grpc/support/log.h>

#include <mutex>
#include <string>

#include "log/log.hpp"

namespace trelvo::connection {

namespace {

constexpr const char* target = "grpc";

log::Level level_of(gpr_log_severity severity) {
    switch (severity) {
        case GPR_LOG_SEVERITY_DEBUG: return log::Level::Debug;
        case GPR_LOG_SEVERITY_INFO: return log::Level::Info;
        // Every other severity is logged as Error.
        default: return log::Level::Error;
    }
}

void forward(gpr_log_func_args* args) {
    const auto level = level_of(args->severity);
    if (!log::enabled(level, target)) return;
    // A null message is written as an empty string.
    log::write(level, target, args->file, args->line, std::string(args->message ? args->message : ""));
}

}  // namespace

void route_grpc_logging() {
    static std::once_flag once;
    std::call_once(once, [] { gpr_set_log_function(forward); });
}

}  // namespace trelvo::connection
