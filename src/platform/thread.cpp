/*
 * Starts named POSIX threads that run a std::function, either joinable behind a move-only Thread
 * or detached. create sets up the attributes and puts the name and body in a heap Start, which the
 * new thread's run() takes over, names itself from and runs. A Thread holding a handle joins it
 * when destroyed or assigned over; a moved-from one holds none.
 */
#include "platform/thread.hpp"

#include <cstring>
#include <memory>
#include <utility>

#include <fmt/format.h>

namespace trelvo::platform {
namespace {

struct Start {
    std::string name;
    std::function<void()> body;
};

void* run(void* arg) {
    // Takes ownership, so the Start is freed when the body returns.
    std::unique_ptr<Start> start(static_cast<Start*>(arg));
    name_current_thread(start->name);
    start->body();
    return nullptr;
}

std::unexpected<Error> cannot_start(const std::string& name, int code) {
    return fail(fmt::format("cannot start the thread {}: {} (os error {})", name, std::strerror(code), code));
}

Result<pthread_t> create(ThreadOptions options, std::function<void()> body, bool detached) {
    pthread_attr_t attributes;
    if (int rc = pthread_attr_init(&attributes); rc != 0) return cannot_start(options.name, rc);
    int rc = 0;
    // A stack_bytes of 0 keeps the default stack size.
    if (options.stack_bytes > 0) rc = pthread_attr_setstacksize(&attributes, options.stack_bytes);
    if (rc == 0 && detached) rc = pthread_attr_setdetachstate(&attributes, PTHREAD_CREATE_DETACHED);
    // If pthread_create fails, the unique_ptr still owns the Start and frees it on return.
    auto start = std::make_unique<Start>(Start{options.name, std::move(body)});
    pthread_t handle{};
    if (rc == 0) rc = pthread_create(&handle, &attributes, run, start.get());
    pthread_attr_destroy(&attributes);
    if (rc != 0) return cannot_start(options.name, rc);
    start.release();  // the thread owns it now
    return handle;
}

}  // namespace

Thread::Thread(Thread&& other) noexcept : handle_(std::exchange(other.handle_, std::nullopt)) {}

Thread& Thread::operator=(Thread&& other) noexcept {
    if (this != &other) {
        // Joins the current thread first, so assigning over a Thread blocks until that thread
        // ends.
        join();
        handle_ = std::exchange(other.handle_, std::nullopt);
    }
    return *this;
}

Thread::~Thread() { join(); }

void Thread::join() {
    if (!handle_) return;
    pthread_join(*handle_, nullptr);
    // Clearing the handle makes a second join, including the destructor's, do nothing.
    handle_.reset();
}

Result<Thread> start_thread(ThreadOptions options, std::function<void()> body) {
    auto handle = create(std::move(options), std::move(body), false);
    if (!handle) return std::unexpected(handle.error());
    return Thread(*handle);
}

Result<void> start_detached(ThreadOptions options, std::function<void()> body) {
    auto handle = create(std::move(options), std::move(body), true);
    if (!handle) return std::unexpected(handle.error());
    return {};
}

}  // namespace trelvo::platform
