#pragma once
// The one way the program starts a thread: a failure to start is an error
// value with the system's reason, never an exception or an abort. The
// thread carries its name (the system keeps the first 15 bytes) from its
// first instruction, so /proc, debuggers and the log all see it.

#include <pthread.h>

#include <cstddef>
#include <functional>
#include <optional>
#include <string>
#include <string_view>

#include "base/error.hpp"

namespace trelvo::platform {

struct ThreadOptions {
    std::string name;
    std::size_t stack_bytes = 0;  // 0: the system's default
};

// A started thread that is waited for: joined when it goes.
class Thread {
public:
    Thread() = default;
    Thread(Thread&& other) noexcept;
    Thread& operator=(Thread&& other) noexcept;
    ~Thread();
    Thread(const Thread&) = delete;
    Thread& operator=(const Thread&) = delete;

    bool joinable() const { return handle_.has_value(); }
    void join();

private:
    friend Result<Thread> start_thread(ThreadOptions options, std::function<void()> body);
    explicit Thread(pthread_t handle) : handle_(handle) {}
    std::optional<pthread_t> handle_;
};

Result<Thread> start_thread(ThreadOptions options, std::function<void()> body);

// A thread that runs until its body returns; nobody waits for it.
Result<void> start_detached(ThreadOptions options, std::function<void()> body);

// How a component starts its detached threads; tests hand in one that fails.
using ThreadStarter = std::function<Result<void>(ThreadOptions options, std::function<void()> body)>;

// Names the calling thread for the system.
void name_current_thread(std::string_view name);

// Whether the calling thread is the process's first.
bool is_main_thread();

}  // namespace trelvo::platform
