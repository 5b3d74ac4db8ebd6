#pragma once
// The daily log file: "<prefix>.YYYY-MM-DD" in one folder, by the UTC date.
// The first record of a new UTC day begins a new file; beginning a file (also
// the first one) removes the oldest files of the prefix beyond the maximum,
// judged by the date in their names. An existing file of the day is appended
// to. Each record is written whole, before the call returns; there is no
// buffer and no background thread.

#include <spdlog/sinks/base_sink.h>

#include <chrono>
#include <cstddef>
#include <filesystem>
#include <memory>
#include <mutex>
#include <string>

#include "base/error.hpp"
#include "log/clock.hpp"

namespace trelvo::log {

class UtcDailyFileSink final : public spdlog::sinks::base_sink<std::mutex> {
public:
    // Opens (or creates) the file of the clock's day; fails with the reason it
    // cannot. Later records go to the file of the day in their time stamp.
    static Result<std::shared_ptr<UtcDailyFileSink>> open(std::filesystem::path folder, std::string prefix,
                                                           std::size_t max_files, Clock clock = system_clock());
    ~UtcDailyFileSink() override;

protected:
    void sink_it_(const spdlog::details::log_msg& msg) override;
    void flush_() override {}

private:
    UtcDailyFileSink(std::filesystem::path folder, std::string prefix, std::size_t max_files);
    Result<void> begin_file(std::chrono::sys_days day);
    void prune() const;
    void remove_oldest() const;
    std::filesystem::path path_for(std::chrono::sys_days day) const;

    std::filesystem::path folder_;
    std::string prefix_;
    std::size_t max_files_;
    int fd_ = -1;
    std::chrono::sys_days day_{};
};

// "<prefix>.YYYY-MM-DD"
std::string daily_file_name(std::string_view prefix, std::chrono::sys_days day);

}  // namespace trelvo::log
