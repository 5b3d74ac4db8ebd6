/*
 * Runs the work on a new named thread with an 8 MiB stack, and blocks until it finishes. The
 * thread first names itself for the log.
 */
#include "lib/large_stack_thread.hpp"

#include "log/log.hpp"
#include "platform/thread.hpp"

namespace trelvo::lib {

Result<void> run_on_large_stack(const char* name, std::function<void()> work) {
    auto thread = platform::start_thread({name, kLargeStackBytes}, [name, work = std::move(work)] {
        log::set_thread_name(name);
        work();
    });
    // If the thread cannot be created, the work never runs.
    if (!thread) return std::unexpected(thread.error());
    thread->join();
    return {};
}

}  // namespace trelvo::lib
