/*
 * Implements the demo-mode query from an environment variable, and logs the page's messages. A
 * long message is cut at a UTF-8 character boundary and a note of its full size is appended.
 */
#include "lib/page_commands.hpp"

#include "base/utf8.hpp"
#include "platform/user.hpp"

namespace trelvo::lib {

bool get_demo_mode() {
    auto value = platform::env("BV_DEMO_MODE_ENABLED");
    // An unset variable, invalid UTF-8, "TRUE" or "1" all give false.
    return value && is_valid_utf8(*value) && *value == "true";
}

log::Level frontend_level(std::string_view level) {
    if (level == "error") return log::Level::Error;
    if (level == "warn") return log::Level::Warn;
    if (level == "debug") return log::Level::Debug;
    // "log", "info" and any unknown level all map to Info.
    return log::Level::Info;
}

std::string frontend_log_text(std::string_view message) {
    if (message.size() <= kMaxFrontendMessageBytes) return std::string(message);
    std::size_t keep = kMaxFrontendMessageBytes;
    // Back to the first byte of a UTF-8 sequence.
    while (keep > 0 && (static_cast<unsigned char>(message[keep]) & 0xC0) == 0x80) --keep;
    return std::string(message.substr(0, keep)) + " [... cut, " + std::to_string(message.size()) + " bytes in all]";
}

void log_frontend_message(std::string_view level, std::string_view message) {
    // A short message is logged as it is, with no copy.
    if (message.size() <= kMaxFrontendMessageBytes) {
        TLOG(frontend_level(level), "trelvo_lib", "[FRONTEND] {}", message);
        return;
    }
    TLOG(frontend_level(level), "trelvo_lib", "[FRONTEND] {}", frontend_log_text(message));
}

}  // namespace trelvo::lib
