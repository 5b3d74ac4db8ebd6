/*
 * Wraps a spdlog sink so each message must pass both the Debug cap and this output's filter before
 * the inner sink writes it. The flush, pattern and formatter calls are forwarded to the inner
 * sink.
 */
#include "log/filtered_sink.hpp"

#include "log/spdlog_level.hpp"

namespace trelvo::log {

FilteredSink::FilteredSink(Filter filter, std::shared_ptr<spdlog::sinks::sink> inner)
    : filter_(std::move(filter)), inner_(std::move(inner)) {}

bool FilteredSink::allows(Level level, std::string_view target) const {
    // The cap is checked first: Trace (0) is below Debug (1), so a Trace record is rejected before
    // the filter is consulted.
    return level >= output_level_cap && filter_.allows(target, level);
}

void FilteredSink::log(const spdlog::details::log_msg& msg) {
    // The logger name carries the record's target.
    if (allows(from_spdlog(msg.level), std::string_view(msg.logger_name.data(), msg.logger_name.size())))
        inner_->log(msg);
}

void FilteredSink::flush() { inner_->flush(); }

void FilteredSink::set_pattern(const std::string& pattern) { inner_->set_pattern(pattern); }

void FilteredSink::set_formatter(std::unique_ptr<spdlog::formatter> formatter) {
    inner_->set_formatter(std::move(formatter));
}

}  // namespace trelvo::log
