/*
 * Converts between the program's five levels and spdlog's level enum, in both directions.
 */
#pragma once
// Our levels and the facility's, one to one (our ERROR is its "err").

#include <spdlog/common.h>

#include "log/log.hpp"

namespace trelvo::log {

constexpr spdlog::level::level_enum to_spdlog(Level level) {
    switch (level) {
        case Level::Trace: return spdlog::level::trace;
        case Level::Debug: return spdlog::level::debug;
        case Level::Info: return spdlog::level::info;
        case Level::Warn: return spdlog::level::warn;
        case Level::Error: return spdlog::level::err;
    }
    // Reached only for a value outside the five enumerators, which maps to err.
    return spdlog::level::err;
}

constexpr Level from_spdlog(spdlog::level::level_enum level) {
    switch (level) {
        case spdlog::level::trace: return Level::Trace;
        case spdlog::level::debug: return Level::Debug;
        case spdlog::level::info: return Level::Info;
        case spdlog::level::warn: return Level::Warn;
        // Critical, off and any other value become Error, so from_spdlog(to_spdlog(x)) gives back
        // x for each of the five levels, but the reverse does not hold.
        default: return Level::Error;
    }
}

}  // namespace trelvo::log
