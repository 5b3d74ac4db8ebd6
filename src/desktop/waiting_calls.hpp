#pragma once
// What the calls of each window that wait for their answer hold, whichever
// of its page loads made them: how many, and the bytes kept for them (their
// arguments until they ran, the answers owed to them until delivered). A
// call counts from the moment it is taken until its answer is delivered, so
// a page that reloads cannot leave calls behind that nothing counts. Main
// thread only.

#include <cstddef>
#include <map>
#include <string>

#include "base/error.hpp"

namespace trelvo::desktop {

class WaitingCalls {
public:
    // One call's part of its window's count and bytes.
    struct Share {
        std::string window;
        std::size_t bytes = 0;
        bool counted = false;
    };

    // Counts one more call of `share.window` that holds `bytes`, or says why
    // it may not wait: too many calls, or too many bytes, wait already.
    Result<void> admit(Share& share, std::size_t bytes);
    // More bytes for a call already counted (the answer it is owed).
    Result<void> hold(Share& share, std::size_t bytes);
    // The call's answer went out: its place and bytes are free again.
    void answered(Share& share);

    std::size_t calls(const std::string& window) const;
    std::size_t bytes(const std::string& window) const;

private:
    struct Held {
        std::size_t calls = 0;
        std::size_t bytes = 0;
    };
    std::map<std::string, Held, std::less<>> windows_;
};

}  // namespace trelvo::desktop
