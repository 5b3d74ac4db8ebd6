#pragma once
// The process-wide state behind the macros of log.hpp: the installed outputs
// and the capture of tests. Both are reached without a lock on the hot path.

#include <memory>
#include <string_view>

#include "base/error.hpp"
#include "log/log.hpp"

namespace trelvo::log {

class Registry;

// Makes the registry the process-wide default; it is never uninstalled or
// destroyed, so threads that outlive main can still log. Fails when one is
// installed already.
Result<void> install(std::unique_ptr<Registry> registry);

// Entry points of Capture (capture.cpp).
bool capture_active();
void capture_record(Level level, std::string_view target, std::string_view message);

}  // namespace trelvo::log
