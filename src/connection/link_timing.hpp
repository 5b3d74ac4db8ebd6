#pragma once
// The pauses and deadlines of the agent link. The program uses the defaults;
// tests shorten them so a run takes a fraction of a second.

#include <chrono>

#include "connection/service_client.hpp"

namespace trelvo::connection {

struct LinkTiming {
    std::chrono::milliseconds keep_alive{1000};           // between health probes of the keep-alive loop
    std::chrono::milliseconds first_restart_pause{1};     // after the first stream start
    std::chrono::milliseconds health_interval{5000};      // between probes of the health task
    std::chrono::milliseconds receive_failure_pause{1000};  // after a failed queue receive
    CallDeadlines deadlines;                               // of the unary calls
    // While a failure repeats unchanged, one summary record per interval.
    std::chrono::milliseconds repeat_summary{std::chrono::minutes(5)};
};

}  // namespace trelvo::connection
