#pragma once
// The two page commands that belong to no other module: the demo-mode query
// and the page's log lines.

#include <cstddef>
#include <string>
#include <string_view>

#include "log/log.hpp"

namespace trelvo::lib {

// True only when BV_DEMO_MODE_ENABLED holds exactly "true"; read on every call.
bool get_demo_mode();

// The log level of a page console level: "log", "error", "warn", "debug";
// anything else is INFO.
log::Level frontend_level(std::string_view level);

// The longest page line written whole; a longer one keeps its start and says
// it was cut, so a page cannot fill the disk with its log.
inline constexpr std::size_t kMaxFrontendMessageBytes = 16 * 1024;

// The message as it is logged: whole, or its first kMaxFrontendMessageBytes
// at most (never half a character) followed by " [... cut, N bytes in all]".
std::string frontend_log_text(std::string_view message);

// Writes the page's line as "[FRONTEND] <message>" with the target `trelvo_lib`.
void log_frontend_message(std::string_view level, std::string_view message);

}  // namespace trelvo::lib
