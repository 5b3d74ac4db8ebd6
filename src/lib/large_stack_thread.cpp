#include "lib/large_stack_thread.hpp"

#include <pthread.h>

#include <cstring>
#include <string>

#include "log/log.hpp"

namespace trelvo::lib {
namespace {

struct Job {
    const char* name;
    std::function<void()> work;
};

void* run_job(void* arg) {
    auto* job = static_cast<Job*>(arg);
    pthread_setname_np(pthread_self(), job->name);
    log::set_thread_name(job->name);
    job->work();
    return nullptr;
}

std::unexpected<Error> os_error(int code) {
    return fail(std::string(std::strerror(code)) + " (os error " + std::to_string(code) + ")");
}

}  // namespace

Result<void> run_on_large_stack(const char* name, std::function<void()> work) {
    Job job{name, std::move(work)};
    pthread_attr_t attr;
    if (int rc = pthread_attr_init(&attr); rc != 0) return os_error(rc);
    int rc = pthread_attr_setstacksize(&attr, kLargeStackBytes);
    pthread_t thread{};
    if (rc == 0) rc = pthread_create(&thread, &attr, run_job, &job);
    pthread_attr_destroy(&attr);
    if (rc != 0) return os_error(rc);
    pthread_join(thread, nullptr);
    return {};
}

}  // namespace trelvo::lib
