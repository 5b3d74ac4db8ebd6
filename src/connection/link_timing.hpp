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
    CallDeadlines deadlines;                               // of the calls
    // While a failure repeats unchanged, one summary record per interval.
    std::chrono::milliseconds repeat_summary{std::chrono::minutes(5)};
    // A stream the agent fails alike again and again is started again after
    // a pause that doubles from the first to the longest; a stream that
    // lived `steady_stream` ended no such run.
    std::chrono::milliseconds stream_retry_first{1000};
    std::chrono::milliseconds stream_retry_longest{30000};
    std::chrono::milliseconds steady_stream{10000};
    // How long a replaced forwarder may take to end once let go of.
    std::chrono::milliseconds predecessor_grace{5000};
    // Batches and commands closer together than this reach the page merged:
    // the latest state, paced so that a flood cannot swamp the page.
    std::chrono::milliseconds page_pace{250};
    // The records written with each message of the agent: every one while
    // it sends at a sane pace, at most this many a second in a flood.
    std::size_t message_records_burst{100};
    double message_records_per_second{10};
};

}  // namespace trelvo::connection
