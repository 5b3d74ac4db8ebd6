#include "lib/page_commands.hpp"

#include "base/utf8.hpp"
#include "platform/user.hpp"

namespace trelvo::lib {

bool get_demo_mode() {
    auto value = platform::env("BV_DEMO_MODE_ENABLED");
    return value && is_valid_utf8(*value) && *value == "true";
}

log::Level frontend_level(std::string_view level) {
    if (level == "error") return log::Level::Error;
    if (level == "warn") return log::Level::Warn;
    if (level == "debug") return log::Level::Debug;
    return log::Level::Info;
}

void log_frontend_message(std::string_view level, std::string_view message) {
    TLOG(frontend_level(level), "trelvo_lib", "[FRONTEND] {}", message);
}

}  // namespace trelvo::lib
