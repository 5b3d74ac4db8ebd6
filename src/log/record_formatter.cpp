/*
 * Adapts spdlog's formatter interface to format_record. Most fields come from the spdlog message,
 * while the thread name and the spans come from the current thread; the finished text is appended
 * to spdlog's buffer.
 */
#include "log/record_formatter.hpp"

#include "log/record.hpp"
#include "log/spdlog_level.hpp"
#include "log/thread_context.hpp"

namespace trelvo::log {

void RecordFormatter::format(const spdlog::details::log_msg& msg, spdlog::memory_buf_t& dest) {
    // These are read on the formatting thread and kept in locals, because fields holds only views
    // into them.
    const std::string thread_name = current_thread_name();
    const auto spans = current_spans();
    RecordFields fields{
        .time = msg.time,
        .level = from_spdlog(msg.level),
        .target = std::string_view(msg.logger_name.data(), msg.logger_name.size()),
        .message = std::string_view(msg.payload.data(), msg.payload.size()),
        .file = msg.source.filename ? std::string_view(msg.source.filename) : std::string_view(),
        .line = msg.source.line,
        .thread_name = thread_name,
        .thread_id = msg.thread_id,
        .spans = spans,
        .colour = colour_,
    };
    const std::string text = format_record(fields);
    dest.append(text.data(), text.data() + text.size());
}

std::unique_ptr<spdlog::formatter> RecordFormatter::clone() const {
    // A clone keeps the same colour setting.
    return std::make_unique<RecordFormatter>(colour_);
}

}  // namespace trelvo::log
