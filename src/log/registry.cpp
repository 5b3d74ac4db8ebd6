/*
 * Sends one log record to every filtered output. enabled asks whether any output would take a
 * record of this level and target. write builds the record once and hands it to each output in
 * turn.
 */
#include "log/registry.hpp"

#include "log/spdlog_level.hpp"
#include "log/thread_context.hpp"

namespace trelvo::log {

Registry::Registry(std::vector<std::shared_ptr<FilteredSink>> outputs, Clock clock)
    : outputs_(std::move(outputs)), clock_(std::move(clock)) {
    // An empty clock is replaced by the system clock, so write can always call clock_ for the time
    // stamp.
    if (!clock_) clock_ = system_clock();
}

bool Registry::enabled(Level level, std::string_view target) const {
    for (const auto& output : outputs_)
        if (output->allows(level, target)) return true;
    return false;
}

void Registry::write(Level level, std::string_view target, const char* file, int line,
                     std::string_view message) const {
    spdlog::details::log_msg msg(clock_(), spdlog::source_loc{file, line, ""},
                                 spdlog::string_view_t(target.data(), target.size()), to_spdlog(level),
                                 spdlog::string_view_t(message.data(), message.size()));
    // The id comes from the calling thread, so a record always carries the id of the thread that
    // wrote it.
    msg.thread_id = current_thread_id();
    for (const auto& output : outputs_) {
        try {
            output->log(msg);
        } catch (...) {
            // Logging never stops the program.
        }
    }
}

}  // namespace trelvo::log
