/*
 * Runs submitted tasks on worker threads that share one State through a shared_ptr, so running
 * workers outlive the pool object. submit queues under the mutex and starts a worker through the
 * configured starter when idle workers cannot cover the queue. Workers take tasks in order and run
 * them outside the lock. Destruction sets stopping, drops the queue and wakes every worker, and
 * each worker then returns.
 */
#include "desktop/task_pool.hpp"

#include <condition_variable>
#include <deque>
#include <exception>
#include <mutex>

#include "log/log.hpp"
#include "platform/thread.hpp"

namespace trelvo::desktop {
namespace {

constexpr const char* kTarget = "trelvo_desktop::task_pool";

}  // namespace

struct TaskPool::State {
    Options options;
    mutable std::mutex mutex;
    std::condition_variable wake;
    std::deque<Task> queue;
    std::size_t workers = 0;  // started, or being started
    std::size_t idle = 0;     // waiting for a task
    bool stopping = false;

    explicit State(Options o) : options(std::move(o)) {}

    std::string full_text() const {
        return "the " + options.name + " pool is busy: " + std::to_string(options.queued) +
               " tasks are already waiting; try again later";
    }

    void run_one(Task& task) {
        try {
            task();
        } catch (const std::exception& e) {
            if (options.report_failure) options.report_failure(e.what());
        } catch (...) {
            if (options.report_failure) options.report_failure("an unknown exception");
        }
        task = nullptr;  // what it holds goes before the next wait
    }
};

TaskPool::TaskPool(Options options) : state_(std::make_shared<State>(std::move(options))) {}

TaskPool::~TaskPool() {
    // Waiting tasks are moved out under the lock and destroyed only when the destructor ends,
    // after the lock is released.
    std::deque<Task> dropped;
    {
        std::lock_guard lock(state_->mutex);
        state_->stopping = true;
        dropped.swap(state_->queue);
    }
    state_->wake.notify_all();
}

Result<void> TaskPool::submit(Task task) {
    State& s = *state_;
    std::unique_lock lock(s.mutex);
    if (s.stopping) return fail("the " + s.options.name + " pool has stopped");
    if (s.queue.size() >= s.options.queued) return fail(s.full_text());
    // A new worker only when nobody is free to take the task.
    const bool start = s.idle <= s.queue.size() && s.workers < s.options.workers;
    // With one idle worker and one task already queued, 1 <= 1 starts another, since the idle one
    // will take the queued task.
    if (start) {
        ++s.workers;
        // The lock is released while the thread starts, so a worker that begins at once can take
        // the mutex; workers was raised first, so concurrent submits cannot start past the limit.
        lock.unlock();
        auto started = s.options.start_thread([state = state_] { work(state); });
        lock.lock();
        if (!started) {
            --s.workers;
            TLOG_ERROR(kTarget, "Could not start a worker of the {} pool ({} running): {}", s.options.name, s.workers,
                       started.error().message);
            // A failed start is an error only when no worker is left; otherwise the task waits for
            // the running ones.
            if (s.workers == 0) {
                return fail("could not start a worker of the " + s.options.name + " pool: " + started.error().message);
            }
        }
        // Other submits may have filled the queue while the lock was released.
        if (s.queue.size() >= s.options.queued) return fail(s.full_text());
    }
    s.queue.push_back(std::move(task));
    lock.unlock();
    s.wake.notify_one();
    return {};
}

std::size_t TaskPool::workers() const {
    std::lock_guard lock(state_->mutex);
    return state_->workers;
}

std::size_t TaskPool::waiting() const {
    std::lock_guard lock(state_->mutex);
    return state_->queue.size();
}

Result<void> TaskPool::start_detached(std::function<void()> body) {
    return platform::start_detached({"desktop-worker"}, std::move(body));
}

void TaskPool::work(const std::shared_ptr<State>& state) {
    State& s = *state;
    for (;;) {
        Task task;
        {
            std::unique_lock lock(s.mutex);
            ++s.idle;
            s.wake.wait(lock, [&] { return s.stopping || !s.queue.empty(); });
            --s.idle;
            if (s.stopping) {
                --s.workers;
                return;
            }
            task = std::move(s.queue.front());
            s.queue.pop_front();
        }
        s.run_one(task);
    }
}

}  // namespace trelvo::desktop
