#pragma once
// Formats a facility record in our layout. The record's target travels as
// its logger name and its thread id as our short id; the thread name and the
// spans are read from the calling thread, since our outputs write on the
// thread that logs.

#include <spdlog/formatter.h>

namespace trelvo::log {

class RecordFormatter final : public spdlog::formatter {
public:
    explicit RecordFormatter(bool colour) : colour_(colour) {}
    void format(const spdlog::details::log_msg& msg, spdlog::memory_buf_t& dest) override;
    std::unique_ptr<spdlog::formatter> clone() const override;

private:
    bool colour_;
};

}  // namespace trelvo::log
