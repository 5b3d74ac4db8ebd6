#pragma once
// File descriptors: the one owner that closes them, the flags a descriptor
// is given after it was made, and which file an open descriptor refers to.

#include <filesystem>
#include <mutex>
#include <utility>

#include "base/error.hpp"

namespace trelvo::platform {

// Owns a descriptor and closes it when it goes; -1 holds none.
class UniqueFd {
public:
    UniqueFd() = default;
    explicit UniqueFd(int fd) : fd_(fd) {}
    UniqueFd(UniqueFd&& other) noexcept : fd_(other.release()) {}
    UniqueFd& operator=(UniqueFd&& other) noexcept {
        if (this != &other) reset(other.release());
        return *this;
    }
    ~UniqueFd() { reset(); }
    UniqueFd(const UniqueFd&) = delete;
    UniqueFd& operator=(const UniqueFd&) = delete;

    int get() const { return fd_; }
    explicit operator bool() const { return fd_ >= 0; }
    // Gives the descriptor up without closing it.
    int release() { return std::exchange(fd_, -1); }
    // Closes the one held and takes `fd`.
    void reset(int fd = -1);

private:
    int fd_ = -1;
};

// Close-on-exec and non-blocking, set after the descriptor was made.
Result<void> set_close_on_exec(int fd);
// A child spawned between making a descriptor and setting close-on-exec on
// it would inherit it. Making such descriptors and spawning children each
// hold this, so no child of ours ever gets one.
std::unique_lock<std::mutex> hold_children_back();
Result<void> set_non_blocking(int fd);

// The path of the file the descriptor refers to, as the system sees it now.
Result<std::filesystem::path> opened_path(int fd);

}  // namespace trelvo::platform
