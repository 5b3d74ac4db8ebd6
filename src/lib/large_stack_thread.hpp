#pragma once
// Work that needs more stack than the default thread gives.

#include <functional>

#include "base/error.hpp"

namespace trelvo::lib {

inline constexpr std::size_t kLargeStackBytes = 8 * 1024 * 1024;

// Runs `work` on a new thread named `name` (at most 15 bytes) with an 8 MiB
// stack and waits for it. Fails only when the thread cannot be created.
Result<void> run_on_large_stack(const char* name, std::function<void()> work);

}  // namespace trelvo::lib
