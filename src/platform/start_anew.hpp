#pragma once
// The program starts itself anew within its own process: the helper processes
// it started are ended, every descriptor but standard input, output and error
// is closed, and the process runs the program's executable afresh (the same
// process id, so whoever watches it sees it carry on). For what cannot be put
// right inside a running program; at most once a minute, so a program that a
// fresh start does not mend never turns into a loop of starts.

#include <chrono>
#include <string>
#include <sys/types.h>
#include <vector>

#include "base/error.hpp"

namespace trelvo::platform {

inline constexpr std::chrono::seconds kStartAnewSpacing{60};

// Whether a start anew now keeps to the spacing.
bool may_start_anew();

// Runs `executable` afresh in this process with no argument and the same
// environment. Returns only when it could not: too soon after the last start
// anew, or the system refused.
Result<void> start_anew(const std::string& executable);

// The processes this one started that still run or wait to be reaped.
std::vector<pid_t> child_processes();

}  // namespace trelvo::platform
