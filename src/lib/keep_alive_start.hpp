#pragma once
// Starts the agent link's keep-alive loop on a thread of its own, for the
// life of the process. When no thread can be started the program goes on
// without its link for a while: an ERROR (the first of a run, repeats summed
// up) and another try after a pause that doubles up to a ceiling.

#include <chrono>
#include <functional>
#include <memory>
#include <mutex>

#include "base/repeat_run.hpp"
#include "platform/thread.hpp"

namespace trelvo::lib {

class KeepAliveStart : public std::enable_shared_from_this<KeepAliveStart> {
public:
    // Runs `retry` once, after `pause`, on the thread that asked (the main
    // thread); false when it cannot yet (no event loop): the retry then
    // waits for resume().
    using Later = std::function<bool(std::chrono::milliseconds pause, std::function<void()> retry)>;

    struct Options {
        platform::ThreadStarter start_thread = platform::start_detached;
        Later later;
        RepeatRun::Pauses pauses{std::chrono::seconds(1), std::chrono::seconds(60)};
        std::chrono::milliseconds summary = std::chrono::minutes(5);
    };

    static std::shared_ptr<KeepAliveStart> make(std::function<void()> loop, Options options);

    // Starts the loop unless it runs; a failure schedules the next try.
    void start();
    // A try that waited for the event loop is made now.
    void resume();
    bool started() const;

private:
    KeepAliveStart(std::function<void()> loop, Options options);

    std::function<void()> loop_;
    Options options_;
    mutable std::mutex mutex_;
    RepeatRun failures_;
    bool started_ = false;
    bool waiting_for_loop_ = false;
};

}  // namespace trelvo::lib
