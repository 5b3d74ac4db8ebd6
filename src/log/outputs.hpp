#pragma once
// Builds the two outputs of the program (standard output and the daily file)
// from what the system tells, so the steps can be tested without touching the
// process's environment or installing anything.

#include <cstdio>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>

#include "base/error.hpp"
#include "log/clock.hpp"
#include "log/registry.hpp"

namespace trelvo::log {

inline constexpr std::size_t max_log_files = 28;

struct OutputSettings {
    std::optional<std::string> filter_variable;  // SPDLOG_LEVEL
    std::optional<std::string> no_color;         // NO_COLOR
    Result<std::string> login_name;
    std::optional<std::filesystem::path> home;
    std::FILE* standard_output = stdout;
    Clock clock = system_clock();
};

// The settings of this process: its environment, user database and stdout.
OutputSettings system_output_settings();

// The folder of the log files below a home folder.
std::filesystem::path log_folder(const std::filesystem::path& home);

// "pelvoke-ui_<login>.log"; "unknown" stands for a login name that cannot be read.
std::string log_file_prefix(const Result<std::string>& login_name);

// Filters, folder, file and outputs, in that order; the first failure ends it.
Result<std::unique_ptr<Registry>> build_registry(const OutputSettings& settings);

}  // namespace trelvo::log
