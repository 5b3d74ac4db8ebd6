#include "log/stream_sink.hpp"

namespace trelvo::log {

void StreamSink::sink_it_(const spdlog::details::log_msg& msg) {
    spdlog::memory_buf_t text;
    formatter_->format(msg, text);
    // A closed or full output drops the record; there is nowhere to report it.
    (void)std::fwrite(text.data(), 1, text.size(), stream_);
    (void)std::fflush(stream_);
}

void StreamSink::flush_() { (void)std::fflush(stream_); }

}  // namespace trelvo::log
