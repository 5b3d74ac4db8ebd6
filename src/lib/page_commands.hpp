#pragma once
// The two page commands that belong to no other module: the demo-mode query
// and the page's log lines.

#include <string_view>

#include "log/log.hpp"

namespace trelvo::lib {

// True only when BV_DEMO_MODE_ENABLED holds exactly "true"; read on every call.
bool get_demo_mode();

// The log level of a page console level: "log", "error", "warn", "debug";
// anything else is INFO.
log::Level frontend_level(std::string_view level);

// Writes the page's line as "[FRONTEND] <message>" with the target `trelvo_lib`.
void log_frontend_message(std::string_view level, std::string_view message);

}  // namespace trelvo::lib
