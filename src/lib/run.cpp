#include "lib/run.hpp"

#include <thread>

#include "lib/fatal.hpp"
#include "log/log.hpp"
#include "log/setup.hpp"

namespace trelvo {
namespace {
constexpr const char* kTarget = "trelvo_lib";
}

void run(int /*argc*/, char** /*argv*/) {
    log::set_thread_name("main");
    if (auto logging = log::setup_logging(); !logging) {
        fatal("Failed to initialize logging: " + logging.error().display());
    }
    TLOG_INFO(kTarget, "Logging initialized");
    TLOG_INFO(kTarget, "Starting pelvoke-ui, version: 2.6.5");

    // The desktop application and the agent link join here as they land.
    for (;;) std::this_thread::sleep_for(std::chrono::hours(24));
}

}  // namespace trelvo
