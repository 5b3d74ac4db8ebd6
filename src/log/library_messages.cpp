/*
 * Sends library diagnostics through the same enabled check and write call as the log macros,
 * writing "unknown" in place of a null or empty file name.
 */
#include "log/library_messages.hpp"

namespace trelvo::log {

void library_message(Level level, std::string_view target, const char* file, int line, std::string message) {
    if (!enabled(level, target)) return;
    write(level, target, file && *file ? file : "unknown", line, std::move(message));
}

}  // namespace trelvo::log
