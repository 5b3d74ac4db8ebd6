#pragma once
// A few worker threads with a bounded queue, for the short work the page asks
// for. Workers start on demand up to their limit and then stay, waiting
// without waking. A full queue, or no worker and none that can be started,
// refuses the task with a readable error: work never piles up without bound
// and a thread that cannot be made is an answer, not an abort.

#include <cstddef>
#include <functional>
#include <memory>
#include <string>
#include <string_view>

#include "base/error.hpp"

namespace trelvo::desktop {

class TaskPool {
public:
    using Task = std::move_only_function<void()>;
    // Runs `body` on a new thread of its own, or says why it cannot.
    using ThreadStarter = std::function<Result<void>(std::function<void()> body)>;
    // Told about a task that ended with an exception.
    using FailureReport = std::function<void(std::string_view what)>;

    struct Options {
        std::string name;        // for error texts: "the <name> pool"
        std::size_t workers = 2;  // at most this many threads
        std::size_t queued = 32;  // at most this many tasks waiting for a worker
        ThreadStarter start_thread = start_detached;
        FailureReport report_failure = nullptr;
    };

    explicit TaskPool(Options options);
    // Waiting tasks are dropped; running ones finish on their own threads.
    ~TaskPool();
    TaskPool(const TaskPool&) = delete;
    TaskPool& operator=(const TaskPool&) = delete;

    // Queues `task`; on failure it is dropped unrun.
    Result<void> submit(Task task);

    std::size_t workers() const;
    std::size_t waiting() const;

    // A detached thread of the platform's, named for the desktop's workers.
    static Result<void> start_detached(std::function<void()> body);

private:
    struct State;
    // A worker takes tasks until the pool goes away.
    static void work(const std::shared_ptr<State>& state);

    std::shared_ptr<State> state_;
};

}  // namespace trelvo::desktop
