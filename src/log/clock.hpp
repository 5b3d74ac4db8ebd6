#pragma once
// The wall clock of the log outputs, replaceable in tests.

#include <chrono>
#include <functional>

namespace trelvo::log {

using Clock = std::function<std::chrono::system_clock::time_point()>;

inline Clock system_clock() {
    return [] { return std::chrono::system_clock::now(); };
}

}  // namespace trelvo::log
