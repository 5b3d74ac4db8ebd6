#pragma once
// The text of one record, the same on every output:
//
//   2025-03-05T14:07:09.123456Z  INFO trelvo_lib: message
//     at src/x.cpp:12 on main ThreadId(1)
//     in trelvo_lib::connection::agent::keep_grpc_alive
//   (empty line)
//
// Each line begins with two (first) or four blanks. With colour, the time is
// dimmed, the level coloured and the location lines dimmed; the text is
// otherwise the same.

#include <chrono>
#include <cstdint>
#include <span>
#include <string>
#include <string_view>

#include "log/log.hpp"
#include "log/thread_context.hpp"

namespace trelvo::log {

struct RecordFields {
    std::chrono::system_clock::time_point time;
    Level level = Level::Info;
    std::string_view target;
    std::string_view message;
    std::string_view file;
    int line = 0;
    std::string_view thread_name;  // empty: the thread has no name
    std::uint64_t thread_id = 0;
    std::span<const SpanEntry> spans;  // innermost first
    bool colour = false;
};

std::string format_record(const RecordFields& record);

// "2025-03-05T14:07:09.123456Z"
std::string format_utc_timestamp(std::chrono::system_clock::time_point time);

// "TRACE", "DEBUG", " INFO", " WARN", "ERROR"
std::string_view level_label(Level level);

}  // namespace trelvo::log
