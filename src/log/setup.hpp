#pragma once
// Installs the process-wide log outputs (standard output and the daily file).

#include "base/error.hpp"

namespace trelvo::log {

// Reads SPDLOG_LEVEL, NO_COLOR, the login name and the home folder; fails with
// a readable text (bad filter, no home folder, folder or file not creatable,
// already installed).
Result<void> setup_logging();

}  // namespace trelvo::log
