#pragma once
// The outputs a record goes to, each with its own filter. One is installed
// process-wide (dispatch.hpp); tests build their own.

#include <memory>
#include <string_view>
#include <vector>

#include "log/clock.hpp"
#include "log/filtered_sink.hpp"
#include "log/log.hpp"

namespace trelvo::log {

class Registry {
public:
    explicit Registry(std::vector<std::shared_ptr<FilteredSink>> outputs, Clock clock = {});

    bool enabled(Level level, std::string_view target) const;

    // Formats once per output and writes before returning; a record an output
    // cannot write is dropped silently.
    void write(Level level, std::string_view target, const char* file, int line, std::string_view message) const;

private:
    std::vector<std::shared_ptr<FilteredSink>> outputs_;
    Clock clock_;
};

}  // namespace trelvo::log
