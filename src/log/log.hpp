#pragma once
// Logging front door: every record names its target (the module path of the
// code that writes it) and its source location. Before `setup_logging` has
// run, records go nowhere.
//
//   TLOG_INFO("trelvo_lib", "Starting pelvoke-ui, version: {}", kVersion);
//   trelvo::log::Span span("trelvo_lib::connection::agent", "keep_grpc_alive");

#include <fmt/format.h>

#include <string>
#include <string_view>
#include <vector>

#include "log/thread_context.hpp"

namespace trelvo::log {

enum class Level { Trace = 0, Debug = 1, Info = 2, Warn = 3, Error = 4 };

// True when at least one installed output would write a record of this level
// and target; lets the macros skip formatting.
bool enabled(Level level, std::string_view target);

// Writes one record to every output whose filter passes it.
void write(Level level, std::string_view target, const char* file, int line, std::string message);

// Names the calling thread in log records (falls back to the OS thread name).
void set_thread_name(std::string name);

// A span the records of this thread lie in while the guard lives.
class Span {
public:
    Span(std::string_view target, std::string_view name);
    ~Span();
    Span(const Span&) = delete;
    Span& operator=(const Span&) = delete;
};

// The spans another thread was in (as current_spans() gave them there), for
// work it handed to this thread: its records lie in them while this lives.
class CarriedSpans {
public:
    explicit CarriedSpans(const std::vector<SpanEntry>& innermost_first);
    ~CarriedSpans();
    CarriedSpans(const CarriedSpans&) = delete;
    CarriedSpans& operator=(const CarriedSpans&) = delete;

private:
    std::size_t count_;
};

}  // namespace trelvo::log

#define TLOG(level, target, ...)                                                                   \
    do {                                                                                           \
        if (::trelvo::log::enabled((level), (target)))                                             \
            ::trelvo::log::write((level), (target), __FILE__, __LINE__, ::fmt::format(__VA_ARGS__)); \
    } while (0)

#define TLOG_TRACE(target, ...) TLOG(::trelvo::log::Level::Trace, target, __VA_ARGS__)
#define TLOG_DEBUG(target, ...) TLOG(::trelvo::log::Level::Debug, target, __VA_ARGS__)
#define TLOG_INFO(target, ...) TLOG(::trelvo::log::Level::Info, target, __VA_ARGS__)
#define TLOG_WARN(target, ...) TLOG(::trelvo::log::Level::Warn, target, __VA_ARGS__)
#define TLOG_ERROR(target, ...) TLOG(::trelvo::log::Level::Error, target, __VA_ARGS__)
