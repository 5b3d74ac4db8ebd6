#pragma once
// One output: a sink behind its own filter and the DEBUG cap (TRACE records
// are never written, whatever the filter says).

#include <spdlog/sinks/sink.h>

#include <memory>
#include <string_view>

#include "log/filter.hpp"

namespace trelvo::log {

inline constexpr Level output_level_cap = Level::Debug;

class FilteredSink final : public spdlog::sinks::sink {
public:
    FilteredSink(Filter filter, std::shared_ptr<spdlog::sinks::sink> inner);

    bool allows(Level level, std::string_view target) const;

    void log(const spdlog::details::log_msg& msg) override;
    void flush() override;
    void set_pattern(const std::string& pattern) override;
    void set_formatter(std::unique_ptr<spdlog::formatter> formatter) override;

private:
    Filter filter_;
    std::shared_ptr<spdlog::sinks::sink> inner_;
};

}  // namespace trelvo::log
