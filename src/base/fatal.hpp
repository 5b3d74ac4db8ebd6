#pragma once
// A start-up failure the program cannot go on from: the text goes to standard
// error, not to the log, and the process ends with status 101.

#include <cstdio>
#include <cstdlib>
#include <string_view>

namespace trelvo {

inline constexpr int kFatalExitStatus = 101;

[[noreturn]] inline void fatal(std::string_view message) {
    std::fwrite(message.data(), 1, message.size(), stderr);
    std::fputc('\n', stderr);
    std::fflush(stderr);
    std::_Exit(kFatalExitStatus);
}

}  // namespace trelvo
