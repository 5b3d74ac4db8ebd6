#include "connection/completion_thread.hpp"

#include <pthread.h>

namespace trelvo::connection {

CompletionThread::CompletionThread() {
    thread_ = std::thread([this] {
        void* tag = nullptr;
        bool ok = false;
        while (queue_.Next(&tag, &ok)) static_cast<Completion*>(tag)->complete(ok);
    });
    pthread_setname_np(thread_.native_handle(), "agent-link");
}

CompletionThread::~CompletionThread() {
    queue_.Shutdown();
    thread_.join();
}

}  // namespace trelvo::connection
