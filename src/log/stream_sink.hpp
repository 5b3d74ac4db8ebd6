#pragma once
// Writes each record to a C stream in one call and flushes it; the stream's
// own lock keeps records whole. Standard output in the program.

#include <spdlog/sinks/base_sink.h>

#include <cstdio>
#include <mutex>

namespace trelvo::log {

class StreamSink final : public spdlog::sinks::base_sink<std::mutex> {
public:
    explicit StreamSink(std::FILE* stream) : stream_(stream) {}

protected:
    void sink_it_(const spdlog::details::log_msg& msg) override;
    void flush_() override;

private:
    std::FILE* stream_;
};

}  // namespace trelvo::log
