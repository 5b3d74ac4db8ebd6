#pragma once
// Runs a child program to completion with its output captured. Standard output
// and standard error are drained together, so a chatty child never blocks on a
// full pipe.

#include <chrono>
#include <functional>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "base/error.hpp"

namespace trelvo::platform {

struct ProcessOutput;

struct ProcessOptions {
    // Extra NAME=VALUE pairs set (or, with nullopt, removed) in the child's environment.
    std::vector<std::pair<std::string, std::optional<std::string>>> env;
    // Kill the child when it runs longer; none waits for as long as it takes.
    std::optional<std::chrono::milliseconds> timeout;
    // Checked whenever output arrives: once it holds, the child is ended.
    std::function<bool(const ProcessOutput&)> stop_when;
};

struct ProcessOutput {
    std::optional<int> exit_code;  // none when ended by a signal
    int signal = 0;
    bool timed_out = false;
    bool stopped = false;  // ended because `stop_when` held
    std::string out;
    std::string err;

    bool success() const { return exit_code == 0; }
};

// `program` is looked up on the search path when it has no slash. Standard
// input is empty. The child runs in a process group of its own, so ending it
// (time-out, stop) ends whatever it started too. Fails when the program cannot
// be started or its end cannot be learnt, with the system's error text.
Result<ProcessOutput> run_process(const std::string& program, const std::vector<std::string>& args,
                                  const ProcessOptions& options = {});

}  // namespace trelvo::platform
