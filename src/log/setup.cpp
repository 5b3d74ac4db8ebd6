/*
 * Builds the registry from the system's output settings and installs it, returning the first
 * failure.
 */
#include "log/setup.hpp"

#include "log/dispatch.hpp"
#include "log/outputs.hpp"

namespace trelvo::log {

Result<void> setup_logging() {
    auto registry = build_registry(system_output_settings());
    if (!registry) return std::unexpected(registry.error());
    return install(std::move(*registry));
}

}  // namespace trelvo::log
