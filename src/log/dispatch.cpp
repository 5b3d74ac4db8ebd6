/*
 * Holds the installed registry in an atomic pointer, so enabled and write can read it without a
 * lock. Every record goes first to the test capture, when one is live, and then to the registry.
 */
#include "log/dispatch.hpp"

#include <atomic>

#include "log/registry.hpp"

namespace trelvo::log {
namespace {

std::atomic<Registry*> installed{nullptr};

}  // namespace

Result<void> install(std::unique_ptr<Registry> registry) {
    Registry* expected = nullptr;
    // The swap succeeds only while the pointer is still null, so the first install wins. A later
    // call returns an error and its registry is destroyed along with its unique_ptr.
    if (!installed.compare_exchange_strong(expected, registry.get(), std::memory_order_acq_rel))
        return fail("a process-wide log sink has already been installed");
    (void)registry.release();  // lives until the process ends
    return {};
}

bool enabled(Level level, std::string_view target) {
    // A live capture enables every level and target, so the macros never skip formatting a record
    // the test should see.
    if (capture_active()) return true;
    const Registry* registry = installed.load(std::memory_order_acquire);
    return registry != nullptr && registry->enabled(level, target);
}

void write(Level level, std::string_view target, const char* file, int line, std::string message) {
    // The capture receives records whatever the registry's filters say.
    if (capture_active()) capture_record(level, target, message);
    if (const Registry* registry = installed.load(std::memory_order_acquire))
        registry->write(level, target, file, line, message);
}

}  // namespace trelvo::log
