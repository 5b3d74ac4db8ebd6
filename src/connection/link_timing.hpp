#pragma once
// The pauses of the agent link. The program uses the defaults; tests shorten
// them so a run takes a fraction of a second.

#include <chrono>

namespace trelvo::connection {

struct LinkTiming {
    std::chrono::milliseconds keep_alive{1000};           // between health probes of the keep-alive loop
    std::chrono::milliseconds first_restart_pause{1};     // after the first stream start
    std::chrono::milliseconds health_interval{5000};      // between probes of the health task
    std::chrono::milliseconds receive_failure_pause{1000};  // after a failed queue receive
};

}  // namespace trelvo::connection
