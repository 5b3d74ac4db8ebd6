/*
 * Installs a protobuf log handler that sends each diagnostic to the log under the target
 * "protobuf". INFO maps to Info, WARNING to Warn, and every other level to Error.
 */
#include "lib/protobuf_messages.hpp"

#include <google/protobuf/stubs/logging.h>

#include <string>

#include "log/library_messages.hpp"

namespace trelvo::lib {
namespace {

constexpr const char* kTarget = "protobuf";

log::Level level_of(google::protobuf::LogLevel level) {
    switch (level) {
        case google::protobuf::LOGLEVEL_INFO: return log::Level::Info;
        case google::protobuf::LOGLEVEL_WARNING: return log::Level::Warn;
        default: return log::Level::Error;  // a fatal one ends the program after this returns
    }
}

// The file, line and message are passed on as protobuf gave them.
void handle(google::protobuf::LogLevel level, const char* file, int line, const std::string& message) {
    log::library_message(level_of(level), kTarget, file, line, message);
}

}  // namespace

void route_protobuf_messages() { google::protobuf::SetLogHandler(handle); }

}  // namespace trelvo::lib
